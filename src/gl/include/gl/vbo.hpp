// GL buffer objects for vertex data: the single owner and the shared reference.
#pragma once

#include "base/expected.hpp"
#include "gl/gl_handle.hpp"
#include "gl/gl_util.hpp"

namespace kelvo {

struct VBODeleter {
    static void destroy(GLuint name);
};
using VBOHandle = GlHandle<VBODeleter>;

class VBORef {
  public:
    // glGenBuffers; on a GL error the name is deleted again and the code returned.
    static kelvo::expected<VBORef, GlError> create();

    GLuint name() const noexcept { return shared_.name(); }
    std::uint64_t use_count() const noexcept { return shared_.use_count(); }
    // Drops this reference now; the last one deletes the buffer.
    void reset() { shared_.release(); }

  private:
    explicit VBORef(SharedHandle<VBOHandle> shared) noexcept : shared_(std::move(shared)) {}
    SharedHandle<VBOHandle> shared_;
};

}  // namespace kelvo
