// Two versions of the map's shader side by side: the made-once reference
// draws the start view with one, then with the other, alternating in rounds
// in one process, so that machine noise falls on both alike.
//
// usage: shader_ab [--rounds N] [--frames N] [--warmup N] A.fs B.fs
//
// Each fragment shader is linked with the vertex shader of the same name
// ending in .vs if there is one beside it, else with the assets' container.vs.
#include <SDL.h>
#include <time.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "app/frame.hpp"
#include "base/files.hpp"
#include "bench_support.hpp"
#include "gl/gl_api.hpp"
#include "made_once_renderer.hpp"

namespace {

using namespace kelvo;
using namespace kelvo::bench;

struct Options {
    int rounds = 7;
    int frames = 400;
    int warmup = 50;
    std::array<std::string, 2> fragment;
};

std::optional<Options> parse(int argc, char** argv) {
    Options o;
    std::vector<std::string> files;
    for (int i = 1; i < argc; ++i) {
        // A flag counts only with a value after it: in "A.fs B.fs --rounds" the last word becomes
        // a third file, and the parse fails.
        const bool numeric = i + 1 < argc && (std::strcmp(argv[i], "--rounds") == 0 ||
                                              std::strcmp(argv[i], "--frames") == 0 ||
                                              std::strcmp(argv[i], "--warmup") == 0);
        if (!numeric) {
            files.emplace_back(argv[i]);
            continue;
        }
        // atoi yields 0 for text that is no number. The floor of 1 matters because batch divides
        // by the frame count and spread needs at least one round; the warm-up may be 0, as its
        // figures are dropped.
        const int value = std::atoi(argv[i + 1]);
        if (std::strcmp(argv[i], "--rounds") == 0) o.rounds = std::max(value, 1);
        if (std::strcmp(argv[i], "--frames") == 0) o.frames = std::max(value, 1);
        if (std::strcmp(argv[i], "--warmup") == 0) o.warmup = std::max(value, 0);
        ++i;
    }
    if (files.size() != 2) return std::nullopt;
    o.fragment = {files[0], files[1]};
    return o;
}

// Sums the time of all threads in the process, so it can outrun the wall clock: four threads busy
// for 1 ms add 4 ms.
std::int64_t process_cpu_ns() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return std::int64_t{t.tv_sec} * 1'000'000'000 + t.tv_nsec;
}

// Only the last extension is replaced: new.v2.fs looks for new.v2.vs in the same folder.
std::string vertex_path_for(const std::string& fragment) {
    std::filesystem::path beside(fragment);
    beside.replace_extension(".vs");
    if (std::filesystem::exists(beside)) return beside.string();
    return join_path(asset_folder, "container.vs");
}

// The scene with its map drawn by one shader version, and a made-once
// renderer for it: each program has its own attribute locations, so each
// gets vertex arrays of its own.
struct Contender {
    std::string fragment_path;
    std::string vertex_path;
    LoadedScene scene;
    MadeOnceRenderer renderer;
};

// Needs an open GL session, since it links a program and fills buffers. Each call loads a scene of
// its own, so putting a program into one contender leaves the other as it was.
kelvo::expected<Contender, std::string> make_contender(const std::string& fragment_path) {
    const std::string vertex_path = vertex_path_for(fragment_path);
    const auto vertex = read_file_to_string(vertex_path);
    if (!vertex) return kelvo::unexpected("cannot read " + vertex_path);
    const auto fragment = read_file_to_string(fragment_path);
    if (!fragment) return kelvo::unexpected("cannot read " + fragment_path);
    auto program = Program::create(*vertex, *fragment);
    if (!program) return kelvo::unexpected(fragment_path + ": " + program.error());

    auto scene = load_scene(asset_folder);
    if (!scene) return kelvo::unexpected(std::string("load_scene failed"));
    bool replaced = false;
    for (std::size_t i = 0; i < scene->scene.nodes.size(); ++i) {
        auto& data = scene->scene.nodes[i].data;
        // The light keeps the program it was loaded with, so the two contenders differ only on the
        // other nodes.
        if (!data || i == scene->light_node) continue;
        data->program = *program;
        replaced = true;
    }
    // With nothing replaced, both contenders would draw the same loaded shader and the comparison
    // would say nothing.
    if (!replaced) return kelvo::unexpected(std::string("the scene has no map node"));
    // Comes after the replacement: create asks each node's program for its attribute locations,
    // and those of the loaded program need not match.
    auto renderer = MadeOnceRenderer::create(*scene);
    if (!renderer) return kelvo::unexpected("reference set-up: " + renderer.error());
    return Contender{fragment_path, vertex_path, std::move(*scene), std::move(*renderer)};
}

struct Batch {
    double wall;  // seconds per frame, the rasterizer's share included
    double cpu;   // process CPU seconds per frame: llvmpipe's threads too
};

// Draws count frames and averages both clocks over them; the first failed frame ends the batch
// without a result.
std::optional<Batch> batch(SDL_Window* window, const FlyCamera& camera, const Contender& c,
                           int count) {
    const std::int64_t cpu_start = process_cpu_ns();
    const std::int64_t start = monotonic_ns();
    for (int i = 0; i < count; ++i) {
        if (const auto drawn = c.renderer.draw(window, camera, c.scene); !drawn) {
            std::fprintf(stderr, "shader_ab: frame failed: %s\n", drawn.error().c_str());
            return std::nullopt;
        }
    }
    // Waits until GL has finished the queued frames. Without it the clocks would stop too early,
    // and the leftover work would be charged to the next batch, which may be the other shader's.
    gl.Finish();
    return Batch{seconds_since(start) / count,
                 static_cast<double>(process_cpu_ns() - cpu_start) * 1e-9 / count};
}

struct Spread {
    double median, min, max;
};
// The list must not be empty, as the smallest and largest are read straight from it; run adds one
// entry per round.
Spread spread(const std::vector<double>& v) {
    return {bench::median(v), *std::min_element(v.begin(), v.end()),
            *std::max_element(v.begin(), v.end())};
}

int run(const Options& options) {
    // Declared before the contenders and so destroyed after them: their GL objects go while the
    // session is still open.
    auto session = open_gl_session();
    if (!session) {
        std::fprintf(stderr, "shader_ab: %s\n", session.error().c_str());
        return EXIT_FAILURE;
    }
    SDL_Window* window = session->window.get();
    int width = 0;
    int height = 0;
    SDL_GetWindowSize(window, &width, &height);

    std::vector<Contender> contenders;
    for (const std::string& path : options.fragment) {
        auto made = make_contender(path);
        if (!made) {
            std::fprintf(stderr, "shader_ab: %s\n", made.error().c_str());
            return EXIT_FAILURE;
        }
        contenders.push_back(std::move(*made));
    }

    // The program's first pass with no input: the camera at rest.
    FlyCamera camera;
    MouseDelta no_motion;
    update_camera(camera, no_motion);

    // One picture of each contender, taken before the timing so that reading pixels costs the
    // batches nothing.
    const auto a = offscreen_picture(width, height, [&] {
        return contenders[0].renderer.draw(window, camera, contenders[0].scene).has_value();
    });
    const auto b = offscreen_picture(width, height, [&] {
        return contenders[1].renderer.draw(window, camera, contenders[1].scene).has_value();
    });
    if (!a || !b) {
        std::fprintf(stderr, "shader_ab: cannot draw offscreen\n");
        return EXIT_FAILURE;
    }
    int most = 0;
    std::size_t differing = 0;
    // Four values to a pixel, the fourth left out. (10, 20, 30) against (12, 20, 25) differs by 2,
    // 0 and 5: the pixel counts once, with 5 as its figure.
    for (std::size_t i = 0; i < a->size(); i += 4) {
        int pixel_most = 0;
        for (std::size_t k = 0; k < 3; ++k) {
            pixel_most = std::max(pixel_most, std::abs(int{(*a)[i + k]} - int{(*b)[i + k]}));
        }
        most = std::max(most, pixel_most);
        if (pixel_most > 0) ++differing;
    }

    // Both are warmed up before either is timed, so that first-use costs stay out of round one;
    // the figures are thrown away.
    for (const Contender& c : contenders) {
        if (!batch(window, camera, c, options.warmup)) return EXIT_FAILURE;
    }
    // A B, then B A, ...: neither always runs first.
    std::array<std::vector<double>, 2> wall;
    std::array<std::vector<double>, 2> cpu;
    for (int round = 0; round < options.rounds; ++round) {
        for (std::size_t k = 0; k < 2; ++k) {
            // In round 1, k = 0 and 1 give 1 and 0. Results are filed by contender, not by running
            // order, so entry i of both lists comes from round i.
            const std::size_t which = round % 2 == 0 ? k : 1 - k;
            const auto measured = batch(window, camera, contenders[which], options.frames);
            if (!measured) return EXIT_FAILURE;
            wall[which].push_back(measured->wall);
            cpu[which].push_back(measured->cpu);
        }
    }

    // glGetString returns null on an error, printed below as a question mark.
    const auto* renderer = gl.GetString(GL_RENDERER);
    std::printf("\n## Map shader A/B\n\n");
    std::printf("GL: %s; window %dx%d; the made-once reference drawing the start view;\n",
                renderer ? reinterpret_cast<const char*>(renderer) : "?", width, height);
    std::printf(
        "%d rounds x %d frames per shader, alternated (A B, B A, ...); %d warm-up frames each;\n"
        "glFinish before each batch's clock reading. Start view: the two pictures differ by\n"
        "at most %d levels (of 255), in %zu pixels.\n\n",
        options.rounds, options.frames, options.warmup, most, differing);
    std::printf(
        "| shader | fragment, vertex | median ms/frame | min | max | process CPU ms/frame |\n"
        "|---|---|---|---|---|---|\n");
    for (std::size_t k = 0; k < 2; ++k) {
        const Spread w = spread(wall[k]);
        std::printf("| %c | %s, %s | %.3f | %.3f | %.3f | %.3f |\n", k == 0 ? 'A' : 'B',
                    contenders[k].fragment_path.c_str(), contenders[k].vertex_path.c_str(),
                    w.median * 1e3, w.min * 1e3, w.max * 1e3, median(cpu[k]) * 1e3);
    }
    // Dividing within a round cancels slowness that hits both: with A at 2 and then 4 ms, B at 2.2
    // and then 4.4, each ratio is 1.1. Above 1, B is the slower one.
    std::vector<double> paired;
    for (std::size_t i = 0; i < wall[0].size(); ++i) paired.push_back(wall[1][i] / wall[0][i]);
    const Spread p = spread(paired);
    std::printf(
        "\n| ratio | of the medians | per round: median (min - max) | process CPU |\n"
        "|---|---|---|---|\n"
        "| B / A | %.3f | %.3f (%.3f - %.3f) | %.3f |\n",
        median(wall[1]) / median(wall[0]), p.median, p.min, p.max, median(cpu[1]) / median(cpu[0]));
    return EXIT_SUCCESS;
}

}  // namespace

// A wrong command line exits with 2, a failed run with EXIT_FAILURE.
int main(int argc, char** argv) {
    install_out_of_memory_handler();
    const auto options = parse(argc, argv);
    if (!options) {
        std::fprintf(stderr, "usage: shader_ab [--rounds N] [--frames N] [--warmup N] A.fs B.fs\n");
        return 2;
    }
    return run(*options);
}
