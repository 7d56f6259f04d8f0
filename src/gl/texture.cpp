/*
 * Creates and deletes texture names through the GL table; the target is only stored with the
 * reference, and nothing is bound here.
 */
#include "gl/texture.hpp"

#include "gl/gl_api.hpp"

namespace kelvo {

void TextureDeleter::destroy(GLuint name) {
    gl.DeleteTextures(1, &name);
    release_check("DeleteTextures returned: ");
}

kelvo::expected<TextureRef, GlError> TextureRef::create(GLenum target) {
    auto shared = create_shared<TextureHandle>([](GLuint* name) { gl.GenTextures(1, name); });
    if (!shared) return kelvo::unexpected(shared.error());
    return TextureRef(std::move(*shared), target);
}

}  // namespace kelvo
