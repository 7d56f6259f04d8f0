/*
 * Creates a GL vertex array name under a shared handle, passing on any creation error, and runs a
 * release check after deleting it.
 */
#include "gl/vao.hpp"

#include "gl/gl_api.hpp"

namespace kelvo {

void VAODeleter::destroy(GLuint name) {
    gl.DeleteVertexArrays(1, &name);
    release_check("VAO DeleteVertexArrays returned: ");
}

kelvo::expected<VAORef, GlError> VAORef::create() {
    auto shared = create_shared<VAOHandle>([](GLuint* name) { gl.GenVertexArrays(1, name); });
    if (!shared) return kelvo::unexpected(shared.error());
    return VAORef(std::move(*shared));
}

}  // namespace kelvo
