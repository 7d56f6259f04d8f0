// A window whose size changes, against the real driver: the loop's frame
// sets the viewport only when the drawable's size changed, and after a change
// it draws what a window made at that size draws.
#include "app/window_size.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <ostream>
#include <span>
#include <string>
#include <vector>

#include "app/frame.hpp"
#include "gl/gl_platform.hpp"
#include "gl_test.hpp"

namespace kelvo {

// How a size shows in a failure (found by argument-dependent lookup).
void PrintTo(const Size& size, std::ostream* os);
void PrintTo(const Size& size, std::ostream* os) {
    *os << size.width << "x" << size.height;
}

namespace {

using kelvo::testing::ScopedGlOverride;

constexpr Size shared_size{1920, 1080};  // the test window's (tests/support)

FlyCamera start_camera() {
    FlyCamera camera;
    MouseDelta none;
    update_camera(camera, none);
    return camera;
}

LoadedScene load() {
    ::testing::internal::CaptureStdout();
    auto loaded = load_scene(KELVO_ASSET_DIR);
    ::testing::internal::GetCapturedStdout();
    if (!loaded) ADD_FAILURE() << loaded.error().message;
    return std::move(*loaded);
}

// Every glViewport, as made.
std::vector<std::array<GLint, 4>>* viewports = nullptr;
PFNGLVIEWPORTPROC real_viewport = nullptr;
void APIENTRY record_viewport(GLint x, GLint y, GLsizei width, GLsizei height) {
    viewports->push_back({x, y, width, height});
    real_viewport(x, y, width, height);
}

// The frame as drawn, read at the drawable's size right before the sky box's
// vertex array goes: the frame's last object, deleted before the swap.
struct Capture {
    Size size;
    std::vector<std::uint8_t> pixels;
    int vertex_array_deletes = 0;
    PFNGLDELETEVERTEXARRAYSPROC real_delete = nullptr;
};
Capture* capture = nullptr;
void APIENTRY capture_before_last_delete(GLsizei n, const GLuint* names) {
    if (++capture->vertex_array_deletes == 3) {
        const Size s = capture->size;
        capture->pixels.resize(std::size_t(s.width) * std::size_t(s.height) * 4);
        gl.ReadPixels(0, 0, s.width, s.height, GL_RGBA, GL_UNSIGNED_BYTE, capture->pixels.data());
    }
    capture->real_delete(n, names);
}

// One frame of the loop in `window`, its pixels read back.
std::vector<std::uint8_t> loop_frame(SDL_Window* window, const LoadedScene& loaded,
                                     ViewportTracker& viewport) {
    Capture c{window_size(window).drawable, {}, 0, nullptr};
    capture = &c;
    const ScopedGlOverride release(gl.DeleteVertexArrays, capture_before_last_delete);
    c.real_delete = release.original();
    EXPECT_TRUE(draw_frame(window, start_camera(), loaded, defer_frame_gl_checks(), viewport));
    capture = nullptr;
    return std::move(c.pixels);
}

// Where two pictures of one size differ, in bytes.
std::size_t differing(const std::vector<std::uint8_t>& a, const std::vector<std::uint8_t>& b) {
    if (a.size() != b.size()) return std::max(a.size(), b.size());
    std::size_t n = 0;
    for (std::size_t i = 0; i < a.size(); ++i) n += a[i] != b[i] ? 1 : 0;
    return n;
}

void resize(SDL_Window* window, Size size) {
    SDL_SetWindowSize(window, size.width, size.height);
    EXPECT_EQ(window_size(window).window, size);
}

// Each case leaves the shared window and its viewport at their first size.
class WindowSizeChange : public ::testing::Test {
  protected:
    void SetUp() override { testing::clear_gl_errors(); }
    void TearDown() override {
        SDL_SetWindowSize(window(), shared_size.width, shared_size.height);
        gl.Viewport(0, 0, shared_size.width, shared_size.height);
        testing::clear_gl_errors();
    }
    static SDL_Window* window() { return testing::gl_test_window(); }
};

TEST_F(WindowSizeChange, TheViewportIsSetOnlyWhenTheDrawableChangesSize) {
    const LoadedScene loaded = load();
    std::vector<std::array<GLint, 4>> seen;
    viewports = &seen;
    const ScopedGlOverride record(gl.Viewport, record_viewport);
    real_viewport = record.original();
    ViewportTracker viewport;

    const auto frame = [&] {
        EXPECT_TRUE(
            draw_frame(window(), start_camera(), loaded, defer_frame_gl_checks(), viewport));
    };
    for (int i = 0; i < 3; ++i) frame();
    EXPECT_TRUE(seen.empty()) << "a window that keeps its size needs no viewport call";
    EXPECT_EQ(viewport.size(), shared_size);

    // Each change: one call, covering the new drawable; then none again.
    for (const Size size : {Size{800, 600}, Size{800, 600}, Size{390, 844}, shared_size}) {
        const bool changes = viewport.size() != size;
        seen.clear();
        resize(window(), size);
        frame();
        frame();
        const Size drawable = window_size(window()).drawable;
        if (changes) {
            ASSERT_EQ(seen.size(), 1u) << size.width << "x" << size.height;
            EXPECT_EQ(seen[0], (std::array<GLint, 4>{0, 0, drawable.width, drawable.height}));
        } else {
            EXPECT_TRUE(seen.empty()) << "the same size again";
        }
        std::array<GLint, 4> now{};
        gl.GetIntegerv(GL_VIEWPORT, now.data());
        EXPECT_EQ(now, (std::array<GLint, 4>{0, 0, drawable.width, drawable.height}));
    }
    EXPECT_EQ(gl.GetError(), static_cast<GLenum>(GL_NO_ERROR));
}

// A window made at `size` with a context of its own: the first frame of a
// program started at that size.
std::vector<std::uint8_t> fresh_window_frame(Size size) {
    SDL_Window* window = SDL_CreateWindow("kelvo fresh window", 0, 0, size.width, size.height,
                                          SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
    if (!window) {
        ADD_FAILURE() << SDL_GetError();
        return {};
    }
    SDL_GLContext context = SDL_GL_CreateContext(window);
    std::vector<std::uint8_t> pixels;
    if (context && SDL_GL_MakeCurrent(window, context) == 0) {
        const LoadedScene loaded = load();
        ViewportTracker viewport;
        pixels = loop_frame(window, loaded, viewport);
    } else {
        ADD_FAILURE() << SDL_GetError();
    }
    if (context) SDL_GL_DeleteContext(context);
    SDL_DestroyWindow(window);
    EXPECT_EQ(SDL_GL_MakeCurrent(testing::gl_test_window(), testing::gl_test_context()), 0)
        << SDL_GetError();
    return pixels;
}

TEST_F(WindowSizeChange, AfterAChangeAFrameIsTheOneAWindowMadeAtThatSizeDraws) {
    if (KELVO_TEST_ONE_GL_CONTEXT) {
        GTEST_SKIP() << "one GL context at a time: no window of its own beside the shared one";
    }
    const LoadedScene loaded = load();
    ViewportTracker viewport;
    const auto first = loop_frame(window(), loaded, viewport);
    ASSERT_EQ(first.size(), std::size_t{1920} * 1080 * 4);

    struct Case {
        const char* name;
        Size size;
    };
    const Case cases[] = {
        {"narrower than high (a phone upright)", {390, 844}},
        {"the same turned", {844, 390}},
        {"smaller, wider", {1280, 600}},
        {"square, odd", {777, 777}},
    };
    // Where the program reacts more slowly (the target's wait factor, as
    // under a CPU emulator) the phone's two alone.
    const std::size_t count = KELVO_TEST_WAIT_FACTOR > 1 ? 2 : std::size(cases);
    for (const Case& c : std::span(cases, count)) {
        const auto fresh = fresh_window_frame(c.size);
        resize(window(), c.size);
        // The frame that meets the change sets the viewport; the driver may
        // give the window's buffer its new size only at that frame's swap.
        (void)loop_frame(window(), loaded, viewport);
        const auto resized = loop_frame(window(), loaded, viewport);
        ASSERT_EQ(resized.size(), std::size_t(c.size.width) * std::size_t(c.size.height) * 4)
            << c.name;
        EXPECT_EQ(differing(resized, fresh), 0u) << c.name;
    }
    // And back: the first frame again.
    resize(window(), shared_size);
    (void)loop_frame(window(), loaded, viewport);
    EXPECT_EQ(differing(loop_frame(window(), loaded, viewport), first), 0u);
}

}  // namespace
}  // namespace kelvo
