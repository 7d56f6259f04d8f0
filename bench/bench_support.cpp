/*
 * Sets up the SDL window and GL context a benchmark draws in, reads the clock and process figures
 * from Linux, and captures a frame as bytes. open_gl_session has to succeed before
 * offscreen_picture is called, because the latter looks up GL functions through SDL and uses the
 * global gl table that the session fills. The clock, median and /proc helpers need no session and
 * keep no state between calls.
 */
#include "bench_support.hpp"

#include <SDL.h>
#include <malloc.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <fstream>

#include "gl/gl_api.hpp"

namespace kelvo::bench {

kelvo::expected<GlSession, std::string> open_gl_session() {
    auto library = SdlLibrary::init();
    if (!library) return kelvo::unexpected(library.error());
    auto video = SdlSubsystem::init(*library, SDL_INIT_VIDEO);
    if (!video) return kelvo::unexpected(video.error());
    // SDL applies GL attributes when it creates a window, so they are requested before
    // Window::create. An early return from here on releases whatever was already opened, latest
    // first.
    if (auto requested = request_gl_attributes(); !requested) {
        return kelvo::unexpected(requested.error());
    }
    SDL_DisplayMode mode{};
    if (SDL_GetCurrentDisplayMode(0, &mode) != 0) return kelvo::unexpected(sdl_error());
    auto window = Window::create("Kelvo Game", SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED,
                                 mode.w, mode.h, SDL_WINDOW_OPENGL | SDL_WINDOW_FULLSCREEN);
    if (!window) return kelvo::unexpected(window.error());
    SDL_ShowWindow(window->get());
    auto context = GlContext::create(window->get());
    if (!context) return kelvo::unexpected(context.error());
    // Loaded only once a context exists, since the function addresses SDL returns may depend on
    // it.
    load_gl_api(SDL_GL_GetProcAddress);
    return GlSession{std::move(*library), std::move(*video), std::move(*window),
                     std::move(*context)};
}

std::int64_t monotonic_ns() {
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    // The seconds are widened before the multiplication so that the product is 64-bit: 2 s and 5
    // ns give 2'000'000'005.
    return std::int64_t{t.tv_sec} * 1'000'000'000 + t.tv_nsec;
}

double seconds_since(std::int64_t start_ns) {
    // Subtracting as integers first keeps full nanosecond precision; only the difference is
    // rounded to a double.
    return static_cast<double>(monotonic_ns() - start_ns) * 1e-9;
}

// Sorts its own copy, so callers keep their order; frame_bench still pairs its series by round
// afterwards. {4, 1, 3, 2} sorts to 1, 2, 3, 4 with mid 2, giving (2 + 3) / 2 = 2.5. An empty list
// gives 0.
double median(std::vector<double> values) {
    if (values.empty()) return 0.0;
    std::sort(values.begin(), values.end());
    const std::size_t mid = values.size() / 2;
    if (values.size() % 2 == 1) return values[mid];
    return (values[mid - 1] + values[mid]) / 2.0;
}

std::size_t resident_bytes() {
    std::ifstream statm("/proc/self/statm");
    std::size_t size_pages = 0;
    std::size_t resident_pages = 0;
    // Both counts are in pages and the resident one comes second, so the first is read merely to
    // get past it. If the file cannot be read, the result is 0.
    statm >> size_pages >> resident_pages;
    return resident_pages * static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
}

std::size_t malloc_in_use_bytes() {
    const struct mallinfo2 info = mallinfo2();
    return info.uordblks + info.hblkhd;
}

std::string machine_line() {
    std::string model = "unknown CPU";
    std::ifstream cpuinfo("/proc/cpuinfo");
    for (std::string line; std::getline(cpuinfo, line);) {
        // rfind with position 0 tests for a prefix without searching the rest of the line. The
        // first match is enough, as the file repeats the entry for each processor.
        if (line.rfind("model name", 0) == 0) {
            const auto colon = line.find(':');
            if (colon != std::string::npos) model = line.substr(colon + 2);
            break;
        }
    }
    const long cores = sysconf(_SC_NPROCESSORS_ONLN);
    return std::to_string(cores) + " x " + model;
}

// Builds a framebuffer with colour and depth storage, runs the callback while it is bound, reads
// the pixels back and then releases everything on success and failure alike. The callback may swap
// the window, as frame_bench's loops do, because the swap presents the window's buffers and leaves
// this one intact.
std::optional<std::vector<std::uint8_t>> offscreen_picture(int width, int height,
                                                           const std::function<bool()>& draw) {
    // The framebuffer calls are not in the program's GL table, so they are
    // looked up here.
    const auto get = [](const char* name) { return SDL_GL_GetProcAddress(name); };
    const auto gen_framebuffers =
        reinterpret_cast<PFNGLGENFRAMEBUFFERSPROC>(get("glGenFramebuffers"));
    const auto bind_framebuffer =
        reinterpret_cast<PFNGLBINDFRAMEBUFFERPROC>(get("glBindFramebuffer"));
    const auto delete_framebuffers =
        reinterpret_cast<PFNGLDELETEFRAMEBUFFERSPROC>(get("glDeleteFramebuffers"));
    const auto gen_renderbuffers =
        reinterpret_cast<PFNGLGENRENDERBUFFERSPROC>(get("glGenRenderbuffers"));
    const auto bind_renderbuffer =
        reinterpret_cast<PFNGLBINDRENDERBUFFERPROC>(get("glBindRenderbuffer"));
    const auto renderbuffer_storage =
        reinterpret_cast<PFNGLRENDERBUFFERSTORAGEPROC>(get("glRenderbufferStorage"));
    const auto framebuffer_renderbuffer =
        reinterpret_cast<PFNGLFRAMEBUFFERRENDERBUFFERPROC>(get("glFramebufferRenderbuffer"));
    const auto check_status =
        reinterpret_cast<PFNGLCHECKFRAMEBUFFERSTATUSPROC>(get("glCheckFramebufferStatus"));
    const auto delete_renderbuffers =
        reinterpret_cast<PFNGLDELETERENDERBUFFERSPROC>(get("glDeleteRenderbuffers"));

    GLuint framebuffer = 0;
    std::array<GLuint, 2> renderbuffers{};
    gen_framebuffers(1, &framebuffer);
    bind_framebuffer(GL_FRAMEBUFFER, framebuffer);
    gen_renderbuffers(2, renderbuffers.data());
    bind_renderbuffer(GL_RENDERBUFFER, renderbuffers[0]);
    renderbuffer_storage(GL_RENDERBUFFER, GL_RGBA8, width, height);
    framebuffer_renderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER,
                             renderbuffers[0]);
    bind_renderbuffer(GL_RENDERBUFFER, renderbuffers[1]);
    // Without a depth attachment the depth test would pass for every fragment, and nearer surfaces
    // could be painted over.
    renderbuffer_storage(GL_RENDERBUFFER, GL_DEPTH_COMPONENT24, width, height);
    framebuffer_renderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER,
                             renderbuffers[1]);
    bind_renderbuffer(GL_RENDERBUFFER, 0);

    std::optional<std::vector<std::uint8_t>> pixels;
    // The order matters: draw runs only on a complete framebuffer with no GL error pending,
    // including one left from before this call.
    if (check_status(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE && gl.GetError() == GL_NO_ERROR &&
        draw()) {
        // Four bytes per pixel, multiplied as size_t: 1920 x 1080 needs 8'294'400 bytes. Rows are
        // a multiple of 4 bytes long, so GL's default pack alignment adds no padding.
        pixels.emplace(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4);
        gl.ReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, pixels->data());
    }
    // Later frames must go to the window again, so its framebuffer is restored even when drawing
    // failed.
    bind_framebuffer(GL_FRAMEBUFFER, 0);
    delete_renderbuffers(2, renderbuffers.data());
    delete_framebuffers(1, &framebuffer);
    // An error raised by the read-back or the clean-up discards the picture, even though pixels is
    // already filled.
    if (gl.GetError() != GL_NO_ERROR) return std::nullopt;
    return pixels;
}

}  // namespace kelvo::bench
