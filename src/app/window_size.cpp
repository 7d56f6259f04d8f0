/*
 * Computes an aspect ratio and moves the GL viewport along when the drawable's size changes.
 */
#include "app/window_size.hpp"

#include "gl/gl_api.hpp"

namespace kelvo {

float aspect_of(Size size) {
    return static_cast<float>(size.width) / static_cast<float>(size.height);
}

kelvo::expected<void, GlError> ViewportTracker::follow(Size drawable) {
    if (!size_) {
        // The first size is only recorded, without a GL call.
        size_ = drawable;
        return {};
    }
    if (*size_ == drawable) return {};
    KELVO_GL_CHECKED(gl.Viewport(0, 0, drawable.width, drawable.height),
                     [](GlError error) { return kelvo::unexpected(error); });
    // Recorded after the GL call, so a size whose call reported an error is tried again.
    size_ = drawable;
    return {};
}

}  // namespace kelvo
