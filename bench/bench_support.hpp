// What the benchmark programs share: a window and GL context made as the
// program makes them, a monotonic clock, medians and the resident set size.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/sdl.hpp"
#include "base/expected.hpp"

namespace kelvo::bench {

inline constexpr const char* asset_folder = KELVO_BENCH_ASSET_DIR;

// Members release in reverse order: context, window, video, library.
struct GlSession {
    std::shared_ptr<const SdlLibrary> library;
    SdlSubsystem video;
    Window window;
    GlContext context;
};

// The program's five GL attributes and a shown fullscreen window the size of
// the desktop, its context current and the GL table loaded.
kelvo::expected<GlSession, std::string> open_gl_session();

// CLOCK_MONOTONIC in nanoseconds: one clock for every process on the machine,
// so a launcher and its child can compare their readings.
std::int64_t monotonic_ns();
double seconds_since(std::int64_t start_ns);

double median(std::vector<double> values);

// Resident set size from /proc/self/statm, in bytes.
std::size_t resident_bytes();

// Bytes the C allocator has handed out and not had back, over all threads'
// arenas and its direct mappings (glibc's mallinfo2: uordblks + hblkhd).
std::size_t malloc_in_use_bytes();

// "16 x Intel(R) ..." from nproc and /proc/cpuinfo.
std::string machine_line();

// One frame drawn by `draw` into an offscreen framebuffer of the given size
// and read back as RGBA rows, bottom row first: the window's own buffers
// cannot be read once swapped. Nothing if a GL call or `draw` fails.
std::optional<std::vector<std::uint8_t>> offscreen_picture(int width, int height,
                                                           const std::function<bool()>& draw);

}  // namespace kelvo::bench
