#include "gl/gl_error_watch.hpp"

#include <utility>

#include "gl/gl_api.hpp"

namespace kelvo {

GlErrorWatch::GlErrorWatch(GlErrorWatch&& other) noexcept
    : timing_(other.timing_),
      waiting_(std::exchange(other.waiting_, false)),
      fence_(std::exchange(other.fence_, nullptr)),
      fenced_at_(other.fenced_at_),
      looked_at_(other.looked_at_),
      looks_(other.looks_),
      drawn_(other.drawn_) {}

GlErrorWatch& GlErrorWatch::operator=(GlErrorWatch&& other) noexcept {
    if (this != &other) {
        drop_fence();
        timing_ = other.timing_;
        waiting_ = std::exchange(other.waiting_, false);
        fence_ = std::exchange(other.fence_, nullptr);
        fenced_at_ = other.fenced_at_;
        looked_at_ = other.looked_at_;
        looks_ = other.looks_;
        drawn_ = other.drawn_;
    }
    return *this;
}

GlErrorWatch::~GlErrorWatch() {
    drop_fence();
}

// glDeleteSync can fail only on a name that is no sync, which ours always
// is: its error, if any, is the next look's or nobody's. After a look it
// comes after the glGetError, so that only the fence's polls lie between
// the fence and the question.
void GlErrorWatch::drop_fence() {
    if (fence_ != nullptr) gl.DeleteSync(fence_);
    fence_ = nullptr;
    waiting_ = false;
}

kelvo::expected<FramePass, GlError> GlErrorWatch::look(std::uint64_t now_ms) {
    if (!waiting_) return FramePass::draw;
    // No fence (a lost context makes none): nothing to wait for.
    if (fence_ != nullptr && now_ms - fenced_at_ < timing_.at_latest_ms) {
        GLint status = GL_UNSIGNALED;
        GLsizei length = 0;
        gl.GetSynciv(fence_, GL_SYNC_STATUS, 1, &length, &status);
        if (status != GL_SIGNALED) return FramePass::hold;
    }
    looked_at_ = now_ms;
    ++looks_;
    const GLenum code = gl.GetError();
    drop_fence();
    if (code == GL_NO_ERROR) return FramePass::draw;
    return kelvo::unexpected(GlError{code});
}

void GlErrorWatch::frame_drawn(std::uint64_t now_ms) {
    // The first frames come while the GPU is still busy with the start-up's
    // work, which a glGetError would wait for even past its fence: the
    // period runs from the first frame, as if a look had been made then.
    // The start-up checked each of its calls, so no error waits for it.
    if (!drawn_) looked_at_ = now_ms;
    drawn_ = true;
    if (waiting_ || now_ms - looked_at_ < timing_.every_ms) return;
    fence_ = gl.FenceSync(GL_SYNC_GPU_COMMANDS_COMPLETE, 0);
    fenced_at_ = now_ms;
    waiting_ = true;
}

}  // namespace kelvo
