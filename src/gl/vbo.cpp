/*
 * Creates a GL buffer name under a shared handle, passing on any creation error, and runs a
 * release check after deleting it.
 */
#include "gl/vbo.hpp"

#include "gl/gl_api.hpp"

namespace kelvo {

void VBODeleter::destroy(GLuint name) {
    gl.DeleteBuffers(1, &name);
    release_check("VBO DeleteBuffers returned: ");
}

kelvo::expected<VBORef, GlError> VBORef::create() {
    auto shared = create_shared<VBOHandle>([](GLuint* name) { gl.GenBuffers(1, name); });
    if (!shared) return kelvo::unexpected(shared.error());
    return VBORef(std::move(*shared));
}

}  // namespace kelvo
