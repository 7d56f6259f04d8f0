// A look at the GL's errors now and then instead of after every call, for a
// loop where each glGetError waits for the GPU: in a browser WebGL answers it
// from another process, and only once that process has run every call made
// before it, so asking at a frame's end costs the main thread the whole
// frame's drawing.
//
// After a frame, once a look is due, a fence goes into the command stream.
// Its status is polled before each later frame's first call (WebGL answers
// that from the page's own state). Where the last look was slow (its
// glGetError waited for the GPU), the first frame that finds the fence not
// yet passed holds: it draws nothing, so that the GPU catches up instead of
// taking more work (the picture stays for one more refresh); the others
// draw. Once the fence is passed, glGetError finds little or nothing queued
// to wait for. A fence that never reports done (a lost context has none) is
// looked past after `at_latest_ms`. The first look is due `every_ms` after
// the first frame, not at once: the GPU is then still busy with the
// start-up's work, which a glGetError would wait for. So an error is found before the first
// call of a frame that starts at most every_ms + at_latest_ms after the
// frame that made it ended, plus a frame.
#pragma once

#include <GL/glcorearb.h>

#include <chrono>
#include <cstdint>

#include "base/expected.hpp"
#include "gl/gl_util.hpp"

namespace kelvo {

// What a frame does after the watch's look: draw, or hold (draw nothing,
// so that the GPU catches up with the fence of a due look first).
enum class FramePass { draw, hold };

struct GlErrorWatchTiming {
    std::uint64_t every_ms = 400;      // from one look to the next fence
    std::uint64_t at_latest_ms = 250;  // from a fence to its look, done or not
    // A look whose glGetError took this long waited for the GPU: the next
    // due look then holds a frame.
    std::chrono::microseconds slow_look{2000};
};

// Owns its fence, which it deletes once. One per GL context; the context
// must be current for every call and for the destructor.
class GlErrorWatch {
  public:
    GlErrorWatch() = default;
    explicit GlErrorWatch(GlErrorWatchTiming timing) : timing_(timing) {}
    GlErrorWatch(GlErrorWatch&& other) noexcept;
    GlErrorWatch& operator=(GlErrorWatch&& other) noexcept;
    GlErrorWatch(const GlErrorWatch&) = delete;
    GlErrorWatch& operator=(const GlErrorWatch&) = delete;
    ~GlErrorWatch();

    // Before a frame's first call, at `now_ms`: when the fence is passed (or
    // overdue), one glGetError, and the first error the calls since the last
    // look left; otherwise no question, and whether this frame holds.
    kelvo::expected<FramePass, GlError> look(std::uint64_t now_ms);

    // After a frame's last call, at `now_ms`: a fence, once a look is due
    // (every_ms after the last look, or after the first frame) and none is
    // waiting.
    void frame_drawn(std::uint64_t now_ms);

    // glGetError calls made so far (a benchmark's and a test's count).
    std::uint64_t looks() const { return looks_; }

  private:
    void drop_fence();

    GlErrorWatchTiming timing_{};
    bool waiting_ = false;    // a fence was placed; its look is still to come
    GLsync fence_ = nullptr;  // may stay null while waiting: no fence was made
    std::uint64_t fenced_at_ = 0;
    std::uint64_t looked_at_ = 0;
    std::uint64_t looks_ = 0;
    int polls_ = 0;          // of the waiting fence
    bool drawn_ = false;     // whether a frame was drawn yet
    bool hold_next_ = true;  // whether the last look was slow (or none was made)
};

}  // namespace kelvo
