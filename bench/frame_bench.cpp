// Frame time of draw_scene against two loops in the same process and on the
// same window: a floor that only clears and swaps, and a renderer that draws
// the same three objects from vertex arrays and buffers made once. The loops
// run interleaved in rounds so that machine noise falls on all three alike.
// Every frame is timed on its own too (swap to swap), for the slow frames
// that a median hides.
//
// usage: frame_bench [--rounds N] [--frames N] [--warmup N] [--label TEXT]
//                    [--csv PREFIX]
// --csv writes PREFIX-batches.csv (one line per loop and round) and
// PREFIX-frames.csv (one line per timed frame) for scripts/plot-bench.
#include <SDL.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "app/frame.hpp"
#include "bench_support.hpp"
#include "gl/gl_api.hpp"
#include "made_once_renderer.hpp"

namespace {

using namespace kelvo;
using namespace kelvo::bench;

struct Options {
    int rounds = 5;
    int frames = 200;
    int warmup = 50;
    std::string label;  // added to the heading
    std::string csv;    // data file prefix; none if empty
};

Options parse(int argc, char** argv) {
    Options o;
    for (int i = 1; i + 1 < argc; i += 2) {
        if (std::strcmp(argv[i], "--label") == 0) o.label = argv[i + 1];
        if (std::strcmp(argv[i], "--csv") == 0) o.csv = argv[i + 1];
        const int value = std::atoi(argv[i + 1]);
        if (std::strcmp(argv[i], "--rounds") == 0) o.rounds = value;
        if (std::strcmp(argv[i], "--frames") == 0) o.frames = value;
        if (std::strcmp(argv[i], "--warmup") == 0) o.warmup = value;
    }
    o.rounds = std::max(o.rounds, 1);
    o.frames = std::max(o.frames, 1);
    o.warmup = std::max(o.warmup, 0);
    return o;
}

// CPU time of the calling thread (the program's own work) or of the whole
// process (llvmpipe's rasterizer threads too). Unlike wall time, neither
// counts the time other processes on a shared machine take from us.
std::int64_t cpu_ns(clockid_t clock) {
    timespec t{};
    clock_gettime(clock, &t);
    return std::int64_t{t.tv_sec} * 1'000'000'000 + t.tv_nsec;
}

// The X server this process draws to, if scripts/with-xvfb started it: a
// sibling process named Xvfb. Its CPU time is the swap's copy of each frame
// into the screen, work outside this process that no rasterizer thread shares.
std::optional<int> find_x_server() {
    const std::string parent = std::to_string(getppid());
    std::ifstream children("/proc/" + parent + "/task/" + parent + "/children");
    for (int pid = 0; children >> pid;) {
        std::ifstream comm("/proc/" + std::to_string(pid) + "/comm");
        std::string name;
        if (std::getline(comm, name) && name == "Xvfb") return pid;
    }
    return std::nullopt;
}

// User + system CPU time of process `pid` (clock-tick resolution), or 0.
std::int64_t process_cpu_ns(std::optional<int> pid) {
    if (!pid) return 0;
    std::ifstream stat("/proc/" + std::to_string(*pid) + "/stat");
    std::string text;
    std::getline(stat, text);
    // Fields 14 and 15, counted after the command name's closing parenthesis.
    std::istringstream fields(text.substr(text.rfind(')') + 2));
    std::string skipped;  // fields 3 to 13: state, parent, ... major faults
    for (int i = 3; i < 14; ++i) fields >> skipped;
    long long user = 0;
    long long system = 0;
    fields >> user >> system;
    return (user + system) * (1'000'000'000 / sysconf(_SC_CLK_TCK));
}

enum Loop : std::size_t { floor_loop, reference_loop, draw_scene_loop, loop_count };
constexpr std::array<const char*, loop_count> loop_names = {
    "floor: clear + swap", "reference: arrays made once", "draw_scene"};
constexpr std::array<const char*, loop_count> loop_keys = {"floor", "reference", "draw_scene"};

struct Frames {
    SDL_Window* window;
    const FlyCamera& camera;
    const LoadedScene& scene;
    const MadeOnceRenderer& reference;
    std::optional<int> x_server;

    bool one(Loop loop) const {
        switch (loop) {
            case floor_loop:
                gl.ClearColor(0.0f, 0.0f, 1.0f, 1.0f);
                gl.Clear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
                SDL_GL_SwapWindow(window);
                return gl.GetError() == GL_NO_ERROR;
            case reference_loop: {
                const auto drawn = reference.draw(window, camera, scene);
                if (!drawn)
                    std::fprintf(stderr, "reference frame failed: %s\n", drawn.error().c_str());
                return drawn.has_value();
            }
            case draw_scene_loop:
            case loop_count:
                break;
        }
        return draw_scene(window, camera, scene).has_value();
    }

    // Seconds per frame over `count` frames, the rasterizer's share included.
    // Each frame's own seconds go to `each` if given: from the previous
    // frame's swap to its own, as the swap waits for the frame's pixels.
    std::optional<std::array<double, 4>> batch(Loop loop, int count,
                                               std::vector<double>* each = nullptr) const {
        const std::int64_t x_start = process_cpu_ns(x_server);
        const std::int64_t process_start = cpu_ns(CLOCK_PROCESS_CPUTIME_ID);
        const std::int64_t thread_start = cpu_ns(CLOCK_THREAD_CPUTIME_ID);
        const std::int64_t start = monotonic_ns();
        std::int64_t previous = start;
        for (int i = 0; i < count; ++i) {
            if (!one(loop)) return std::nullopt;
            if (each) {
                const std::int64_t now = monotonic_ns();
                each->push_back(static_cast<double>(now - previous) * 1e-9);
                previous = now;
            }
        }
        gl.Finish();
        const double wall = seconds_since(start) / count;
        const auto per_frame = [count](std::int64_t ns) {
            return static_cast<double>(ns) * 1e-9 / count;
        };
        return std::array<double, 4>{wall,
                                     per_frame(cpu_ns(CLOCK_PROCESS_CPUTIME_ID) - process_start),
                                     per_frame(cpu_ns(CLOCK_THREAD_CPUTIME_ID) - thread_start),
                                     per_frame(process_cpu_ns(x_server) - x_start)};
    }
};

// Where one draw_scene frame goes: the clear and each draw call timed with
// glFinish before and after, so the rasterizer's work lands on the call that
// caused it. The finishes serialise the frame, so the parts add up to more
// than a frame of the loops above; the shares are what this is for.
struct Attribution {
    PFNGLCLEARPROC clear = nullptr;
    PFNGLDRAWARRAYSPROC draw_arrays = nullptr;
    std::array<double, 4> seconds{};  // clear, then the frame's draws in order
    std::size_t draw = 0;
};
Attribution attribution;

void APIENTRY attributed_clear(GLbitfield mask) {
    gl.Finish();
    const std::int64_t start = monotonic_ns();
    attribution.clear(mask);
    gl.Finish();
    attribution.seconds[0] += seconds_since(start);
}

void APIENTRY attributed_draw_arrays(GLenum mode, GLint first, GLsizei count) {
    gl.Finish();
    const std::int64_t start = monotonic_ns();
    attribution.draw_arrays(mode, first, count);
    gl.Finish();
    attribution.seconds[1 + attribution.draw++ % 3] += seconds_since(start);
}

bool print_attribution(const Frames& frames, int count) {
    attribution.clear = std::exchange(gl.Clear, &attributed_clear);
    attribution.draw_arrays = std::exchange(gl.DrawArrays, &attributed_draw_arrays);
    const std::int64_t start = monotonic_ns();
    bool ok = true;
    for (int i = 0; i < count && ok; ++i) ok = frames.one(draw_scene_loop);
    gl.Finish();
    const double total = seconds_since(start);
    gl.Clear = attribution.clear;
    gl.DrawArrays = attribution.draw_arrays;
    if (!ok) return false;

    const std::array<const char*, 4> parts = {"glClear", "map: glDrawArrays (378 vertices)",
                                              "light cube: glDrawArrays (36)",
                                              "sky box: glDrawArrays (36)"};
    std::printf(
        "\nWhere a draw_scene frame goes (%d frames, glFinish around the clear and each "
        "draw):\n\n| part | ms/frame | share |\n|---|---|---|\n",
        count);
    double parts_total = 0.0;
    for (std::size_t i = 0; i < parts.size(); ++i) {
        parts_total += attribution.seconds[i];
        std::printf("| %s | %.3f | %.1f %% |\n", parts[i], attribution.seconds[i] * 1e3 / count,
                    100.0 * attribution.seconds[i] / total);
    }
    const double rest = total - parts_total;
    std::printf("| everything else: buffers, uniforms, state, swap | %.3f | %.1f %% |\n",
                rest * 1e3 / count, 100.0 * rest / total);
    return true;
}

enum Measure : std::size_t { wall, process_cpu, thread_cpu, x_server_cpu, measure_count };
using Series = std::array<std::array<std::vector<double>, measure_count>, loop_count>;
using EachFrame = std::array<std::vector<std::vector<double>>, loop_count>;

// Nearest rank: the smallest value with at least `p` of them at or below it.
double percentile(const std::vector<double>& sorted, double p) {
    if (sorted.empty()) return 0.0;
    const auto rank = static_cast<std::size_t>(std::ceil(p * static_cast<double>(sorted.size())));
    return sorted[std::clamp<std::size_t>(rank, 1, sorted.size()) - 1];
}

std::vector<double> all_frames(const std::vector<std::vector<double>>& rounds) {
    std::vector<double> all;
    for (const auto& r : rounds) all.insert(all.end(), r.begin(), r.end());
    std::sort(all.begin(), all.end());
    return all;
}

void print_distribution(const EachFrame& each_frame) {
    std::printf(
        "\nEach frame on its own, swap to swap, every round together:\n\n"
        "| loop | frames | p50 ms | p90 | p99 | p99.9 | slowest | frames over 2 x p50 |\n"
        "|---|---|---|---|---|---|---|---|\n");
    for (std::size_t loop = 0; loop < loop_count; ++loop) {
        const auto sorted = all_frames(each_frame[loop]);
        const double p50 = percentile(sorted, 0.5);
        const auto slow =
            std::count_if(sorted.begin(), sorted.end(), [p50](double s) { return s > 2.0 * p50; });
        std::printf("| %s | %zu | %.2f | %.2f | %.2f | %.2f | %.2f | %td |\n", loop_names[loop],
                    sorted.size(), p50 * 1e3, percentile(sorted, 0.9) * 1e3,
                    percentile(sorted, 0.99) * 1e3, percentile(sorted, 0.999) * 1e3,
                    sorted.empty() ? 0.0 : sorted.back() * 1e3, slow);
    }
}

// LP_NUM_THREADS as set, or "default".
std::string rasterizer_setting() {
    const char* value = std::getenv("LP_NUM_THREADS");
    return value && *value ? value : "default";
}

// Threads of this process: the calling thread, SDL's and llvmpipe's.
int thread_count() {
    std::error_code error;
    int count = 0;
    for (std::filesystem::directory_iterator it("/proc/self/task", error), end; !error && it != end;
         it.increment(error)) {
        ++count;
    }
    return count;
}

struct Setting {
    std::string label;
    int width;
    int height;
    std::string lp_num_threads;
    int threads;
};

bool write_csv(const std::string& prefix, const Setting& setting, const Series& series,
               const EachFrame& each_frame) {
    const std::size_t rounds = series[0][wall].size();
    std::ofstream batches(prefix + "-batches.csv");
    batches << "label,width,height,lp_num_threads,threads,loop,round,frames,wall_ms,"
               "process_cpu_ms,thread_cpu_ms,x_server_cpu_ms\n";
    for (std::size_t loop = 0; loop < loop_count; ++loop) {
        for (std::size_t r = 0; r < rounds; ++r) {
            batches << '"' << setting.label << "\"," << setting.width << ',' << setting.height
                    << ',' << setting.lp_num_threads << ',' << setting.threads << ','
                    << loop_keys[loop] << ',' << r << ',' << each_frame[loop][r].size() << ','
                    << series[loop][wall][r] * 1e3 << ',' << series[loop][process_cpu][r] * 1e3
                    << ',' << series[loop][thread_cpu][r] * 1e3 << ','
                    << series[loop][x_server_cpu][r] * 1e3 << '\n';
        }
    }
    std::ofstream frames(prefix + "-frames.csv");
    frames << "loop,round,frame,ms\n";
    for (std::size_t loop = 0; loop < loop_count; ++loop) {
        for (std::size_t r = 0; r < rounds; ++r) {
            const auto& times = each_frame[loop][r];
            for (std::size_t i = 0; i < times.size(); ++i) {
                frames << loop_keys[loop] << ',' << r << ',' << i << ',' << times[i] * 1e3 << '\n';
            }
        }
    }
    batches.close();
    frames.close();
    return batches && frames;
}

int run(const Options& options) {
    auto session = open_gl_session();
    if (!session) {
        std::fprintf(stderr, "frame_bench: %s\n", session.error().c_str());
        return EXIT_FAILURE;
    }
    SDL_Window* window = session->window.get();
    int width = 0;
    int height = 0;
    SDL_GetWindowSize(window, &width, &height);

    auto scene = load_scene(asset_folder);
    if (!scene) return EXIT_FAILURE;
    auto reference = MadeOnceRenderer::create(*scene);
    if (!reference) {
        std::fprintf(stderr, "frame_bench: reference set-up: %s\n", reference.error().c_str());
        return EXIT_FAILURE;
    }

    // The program's first pass with no input: the camera at rest.
    FlyCamera camera;
    MouseDelta no_motion;
    update_camera(camera, no_motion);
    const Frames frames{window, camera, *scene, *reference, find_x_server()};

    // Same programs, uniforms and draw calls: the two pictures must agree.
    // A blank read-back would make that empty, so the picture must also vary.
    const auto drawn =
        offscreen_picture(width, height, [&] { return frames.one(draw_scene_loop); });
    const auto referenced =
        offscreen_picture(width, height, [&] { return frames.one(reference_loop); });
    if (!drawn || !referenced) {
        std::fprintf(stderr, "frame_bench: cannot draw offscreen\n");
        return EXIT_FAILURE;
    }
    bool picture_varies = false;
    for (std::size_t i = 4; i < drawn->size() && !picture_varies; i += 4) {
        picture_varies = std::memcmp(drawn->data() + i, drawn->data(), 4) != 0;
    }
    const bool same_picture = picture_varies && *drawn == *referenced;

    for (std::size_t loop = 0; loop < loop_count; ++loop) {
        if (!frames.batch(static_cast<Loop>(loop), options.warmup)) return EXIT_FAILURE;
    }

    // Each round starts with a different loop, so that no loop always runs
    // first (or always right after another).
    Series series;
    EachFrame each_frame;  // by loop, then round
    for (auto& rounds : each_frame) rounds.resize(static_cast<std::size_t>(options.rounds));
    for (int round = 0; round < options.rounds; ++round) {
        for (std::size_t k = 0; k < loop_count; ++k) {
            const auto loop = static_cast<Loop>((k + static_cast<std::size_t>(round)) % loop_count);
            const auto seconds = frames.batch(loop, options.frames,
                                              &each_frame[loop][static_cast<std::size_t>(round)]);
            if (!seconds) {
                std::fprintf(stderr, "frame_bench: %s failed\n", loop_names[loop]);
                return EXIT_FAILURE;
            }
            for (std::size_t m = 0; m < measure_count; ++m)
                series[loop][m].push_back((*seconds)[m]);
        }
    }

    const auto gl_text = [](GLenum name) {
        const auto* s = gl.GetString(name);
        return s ? reinterpret_cast<const char*>(s) : "?";
    };
    std::printf("\n## Frame time%s%s\n\n", options.label.empty() ? "" : ": ",
                options.label.c_str());
    std::printf("GL: %s, %s; LP_NUM_THREADS %s, %d threads in the process\n", gl_text(GL_RENDERER),
                gl_text(GL_VERSION), rasterizer_setting().c_str(), thread_count());
    std::printf(
        "window %dx%d, %d rounds x %d frames per loop, interleaved; %d warm-up frames each;\n",
        width, height, options.rounds, options.frames, options.warmup);
    std::printf(
        "glFinish before each batch's clock reading. Reference picture %s draw_scene's\n"
        "(drawn offscreen, compared byte for byte). CPU columns: medians, all threads of the\n"
        "process (llvmpipe's rasterizers included), the calling thread alone and the X\n"
        "server (%s).\n\n",
        same_picture     ? "identical to"
        : picture_varies ? "DIFFERS from"
                         : "BLANK, unlike",
        frames.x_server ? "Xvfb, clock ticks of 10 ms" : "not found: 0");
    std::printf(
        "| loop | median ms/frame | min | max | per round | process CPU ms/frame | "
        "main thread CPU ms/frame | X server CPU ms/frame |\n|---|---|---|---|---|---|---|---|\n");
    std::array<std::array<double, measure_count>, loop_count> medians{};
    for (std::size_t loop = 0; loop < loop_count; ++loop) {
        for (std::size_t m = 0; m < measure_count; ++m) medians[loop][m] = median(series[loop][m]);
        const auto& v = series[loop][wall];
        std::string rounds;
        for (const double s : v) {
            char text[32];
            std::snprintf(text, sizeof text, "%s%.2f", rounds.empty() ? "" : " ", s * 1e3);
            rounds += text;
        }
        std::printf("| %s | %.3f | %.3f | %.3f | %s | %.3f | %.3f | %.3f |\n", loop_names[loop],
                    medians[loop][wall] * 1e3, *std::min_element(v.begin(), v.end()) * 1e3,
                    *std::max_element(v.begin(), v.end()) * 1e3, rounds.c_str(),
                    medians[loop][process_cpu] * 1e3, medians[loop][thread_cpu] * 1e3,
                    medians[loop][x_server_cpu] * 1e3);
    }

    print_distribution(each_frame);

    struct Ratio {
        const char* name;
        Loop top;
        Loop bottom;
    };
    constexpr std::array<Ratio, 3> ratios = {{
        {"draw_scene / reference", draw_scene_loop, reference_loop},
        {"draw_scene / floor", draw_scene_loop, floor_loop},
        {"reference / floor", reference_loop, floor_loop},
    }};
    std::printf(
        "\n| ratio | frame time: of the medians | frame time per round: median (min - max) | "
        "process CPU | main thread CPU |\n|---|---|---|---|---|\n");
    for (const Ratio& r : ratios) {
        std::vector<double> paired;
        for (int i = 0; i < options.rounds; ++i) {
            const auto at = static_cast<std::size_t>(i);
            paired.push_back(series[r.top][wall][at] / series[r.bottom][wall][at]);
        }
        const auto ratio = [&](Measure m) { return medians[r.top][m] / medians[r.bottom][m]; };
        std::printf("| %s | %.3f | %.3f (%.3f - %.3f) | %.3f | %.3f |\n", r.name, ratio(wall),
                    median(paired), *std::min_element(paired.begin(), paired.end()),
                    *std::max_element(paired.begin(), paired.end()), ratio(process_cpu),
                    ratio(thread_cpu));
    }
    const double goal_ratio = medians[draw_scene_loop][wall] / medians[reference_loop][wall];
    // The goal is judged on the default set-up; a labelled run only supports it.
    if (options.label.empty()) {
        std::printf("\nGoal draw_scene within 1.10 x reference: %s (%.3f)\n",
                    goal_ratio <= 1.10 ? "met" : "MISSED", goal_ratio);
    }
    if (!print_attribution(frames, std::max(options.frames / 10, 10))) return EXIT_FAILURE;
    if (!options.csv.empty()) {
        const Setting setting{options.label, width, height, rasterizer_setting(), thread_count()};
        if (!write_csv(options.csv, setting, series, each_frame)) {
            std::fprintf(stderr, "frame_bench: cannot write %s-*.csv\n", options.csv.c_str());
            return EXIT_FAILURE;
        }
    }
    return same_picture ? EXIT_SUCCESS : EXIT_FAILURE;
}

}  // namespace

int main(int argc, char** argv) {
    install_out_of_memory_handler();
    return run(parse(argc, argv));
}
