// GL texture objects: the single owner and the shared, target-keeping reference.
#pragma once

#include "base/expected.hpp"
#include "gl/gl_handle.hpp"
#include "gl/gl_util.hpp"

namespace kelvo {

struct TextureDeleter {
    static void destroy(GLuint name);
};
using TextureHandle = GlHandle<TextureDeleter>;

// A counted reference to one texture, always bound with the same target.
class TextureRef {
  public:
    // glGenTextures; on a GL error the name is deleted again and the code returned.
    static kelvo::expected<TextureRef, GlError> create(GLenum target);

    GLuint name() const noexcept { return shared_.name(); }
    GLenum target() const noexcept { return target_; }
    std::uint64_t use_count() const noexcept { return shared_.use_count(); }
    // Drops this reference now; the last one deletes the texture.
    void reset() { shared_.release(); }

  private:
    TextureRef(SharedHandle<TextureHandle> shared, GLenum target) noexcept
        : shared_(std::move(shared)), target_(target) {}
    SharedHandle<TextureHandle> shared_;
    GLenum target_;
};

}  // namespace kelvo
