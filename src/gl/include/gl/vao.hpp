// GL vertex-array objects: the single owner and the shared reference.
#pragma once

#include "base/expected.hpp"
#include "gl/gl_handle.hpp"
#include "gl/gl_util.hpp"

namespace kelvo {

struct VAODeleter {
    static void destroy(GLuint name);
};
using VAOHandle = GlHandle<VAODeleter>;

class VAORef {
  public:
    // glGenVertexArrays; on a GL error the name is deleted again and the code returned.
    static kelvo::expected<VAORef, GlError> create();

    GLuint name() const noexcept { return shared_.name(); }
    std::uint64_t use_count() const noexcept { return shared_.use_count(); }
    // Drops this reference now; the last one deletes the vertex array.
    void reset() { shared_.release(); }

  private:
    explicit VAORef(SharedHandle<VAOHandle> shared) noexcept : shared_(std::move(shared)) {}
    SharedHandle<VAOHandle> shared_;
};

}  // namespace kelvo
