// A look at the GL's errors now and then instead of after every call, for a
// loop where each glGetError waits for the GPU: in a browser WebGL answers it
// from another process, and only once that process has run every call made
// before it (and the work it was busy with: Chromium's composes the page on
// the same thread), so asking at a frame's end costs the main thread the
// whole frame's drawing.
//
// Once a look is due, a fence goes into the command stream after a frame's
// last call. Its status is polled before each later frame's first call
// (WebGL answers that from the page's own state), and until it says the GPU
// has passed the fence every frame holds: it draws nothing, and the picture
// stays for one more refresh. The first frame that finds the fence passed
// asks glGetError before its first call, with nothing of ours submitted
// since the fence: the answer is a round trip, not a wait for our frames.
// Where the GPU keeps up, the fence has passed by the next frame and none
// holds. A fence that never reports done is looked past `at_latest_ms` after
// it was placed; without a fence (a lost context makes none) the next frame
// looks at once. The first look is due `every_ms` after the first frame, not
// at once: the GPU is then still busy with the start-up's work, which a
// glGetError would wait for.
//
// So an error is found before the first call of a frame that starts at most
// every_ms + at_latest_ms and two frame intervals (to the frame that places
// the fence, and from the overdue time to the next frame) after the frame that
// made it ended: 400 + 250 + 2 x 33 = 716 ms at 30 frames a second. That
// frame, drawn with every call checked, stops the program.
#pragma once

#include <GL/glcorearb.h>

#include <cstdint>

#include "base/expected.hpp"
#include "gl/gl_util.hpp"

namespace kelvo {

// What a frame does after the watch's look: draw, or hold (draw nothing,
// while the GPU has not yet passed a due look's fence).
enum class FramePass { draw, hold };

struct GlErrorWatchTiming {
    std::uint64_t every_ms = 400;      // from one look to the next fence
    std::uint64_t at_latest_ms = 250;  // from a fence to its look, done or not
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
    // overdue, or none was made), one glGetError, and the first error the
    // calls since the last look left; while a fence waits otherwise, no
    // question, and the frame holds.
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
    bool drawn_ = false;  // whether a frame was drawn yet
};

}  // namespace kelvo
