#include "bench_support.hpp"

#include <SDL.h>
#include <malloc.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>

#include "gl/gl_api.hpp"

namespace kelvo::bench {

std::expected<GlSession, std::string> open_gl_session() {
    auto library = SdlLibrary::init();
    if (!library) return std::unexpected(library.error());
    auto video = SdlSubsystem::init(*library, SDL_INIT_VIDEO);
    if (!video) return std::unexpected(video.error());
    if (auto requested = request_gl_attributes(); !requested) {
        return std::unexpected(requested.error());
    }
    SDL_DisplayMode mode{};
    if (SDL_GetCurrentDisplayMode(0, &mode) != 0) return std::unexpected(sdl_error());
    auto window = Window::create("Kelvo Game", SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED,
                                 mode.w, mode.h, SDL_WINDOW_OPENGL | SDL_WINDOW_FULLSCREEN);
    if (!window) return std::unexpected(window.error());
    SDL_ShowWindow(window->get());
    auto context = GlContext::create(window->get());
    if (!context) return std::unexpected(context.error());
    load_gl_api(SDL_GL_GetProcAddress);
    return GlSession{std::move(*library), std::move(*video), std::move(*window),
                     std::move(*context)};
}

std::int64_t monotonic_ns() {
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return std::int64_t{t.tv_sec} * 1'000'000'000 + t.tv_nsec;
}

double seconds_since(std::int64_t start_ns) {
    return static_cast<double>(monotonic_ns() - start_ns) * 1e-9;
}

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
        if (line.rfind("model name", 0) == 0) {
            const auto colon = line.find(':');
            if (colon != std::string::npos) model = line.substr(colon + 2);
            break;
        }
    }
    const long cores = sysconf(_SC_NPROCESSORS_ONLN);
    return std::to_string(cores) + " x " + model;
}

}  // namespace kelvo::bench
