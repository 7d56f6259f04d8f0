// The web benchmark: in one page and on one canvas, the program's frame
// against the renderer whose vertex arrays and buffers are made once, each
// with the GL error check the web uses (deferred to the frame's end) and with
// the one after every call, and a floor frame that only clears and presents,
// in rounds that alternate the five so that the browser's noise falls on all
// alike. A batch is `frames` frames, each ended
// as the program's loop ends it, by waiting for the next animation frame, so
// that the browser's compositing and SwiftShader's rasterizing (which a
// glFinish in WebGL need not wait for) fall on the frame; run with Chromium's
// frame rate limit off. Prints one line per batch and, last, one line
// "KELVO_WEB_BENCH {...}" of medians (milliseconds) for bench/web/run.
//
// usage (Module.arguments): [--rounds N] [--frames N] [--warmup N] [--only KEY]
// --only KEY draws that one kind of frame, one batch, between the lines
// "batch-start KEY" and "batch-end KEY" (bench/web/run times the browser's
// threads between them).
#include <SDL.h>
#include <emscripten.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "app/frame.hpp"
#include "app/pacing.hpp"
#include "app/startup.hpp"
#include "gl/gl_api.hpp"
#include "gl/gl_util.hpp"
#include "made_once_renderer.hpp"

namespace {

using namespace kelvo;
using namespace kelvo::bench;

struct Options {
    int rounds = 7;
    int frames = 30;
    int warmup = 10;
    std::string only;
};

Options parse(int argc, char** argv) {
    Options o;
    for (int i = 1; i + 1 < argc; i += 2) {
        const int value = std::atoi(argv[i + 1]);
        if (std::strcmp(argv[i], "--rounds") == 0) o.rounds = value;
        if (std::strcmp(argv[i], "--frames") == 0) o.frames = value;
        if (std::strcmp(argv[i], "--warmup") == 0) o.warmup = value;
        if (std::strcmp(argv[i], "--only") == 0) o.only = argv[i + 1];
    }
    o.rounds = std::max(o.rounds, 1);
    o.frames = std::max(o.frames, 1);
    o.warmup = std::max(o.warmup, 0);
    return o;
}

enum Variant : std::size_t {
    floor_frame,
    program_deferred,
    reference_deferred,
    program_checked,
    reference_checked,
    variant_count
};
constexpr std::array<const char*, variant_count> variant_keys = {
    "floor", "program_deferred", "reference_deferred", "program_checked", "reference_checked"};

// glGetError calls, counted through the table.
PFNGLGETERRORPROC real_get_error = nullptr;
long get_error_calls = 0;  // NOLINT(cppcoreguidelines-avoid-non-const-global-variables)

GLenum APIENTRY counted_get_error() {
    ++get_error_calls;
    return real_get_error();
}

struct Frames {
    const LoopState& loop;
    const MadeOnceRenderer& reference;

    bool one(Variant v) const {
        if (v == floor_frame) {
            // As frame_bench's floor: clear, present, one check.
            gl.ClearColor(0.0f, 0.0f, 1.0f, 1.0f);
            gl.Clear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
            SDL_GL_SwapWindow(loop.window.get());
            return gl.GetError() == GL_NO_ERROR;
        }
        const bool defer = v == program_deferred || v == reference_deferred;
        if (v == program_deferred || v == program_checked) {
            return draw_frame(loop.window.get(), loop.camera, loop.scene, defer).has_value();
        }
        DeferredGlChecks checks(defer);
        const auto drawn = reference.draw(loop.window.get(), loop.camera, loop.scene);
        if (!drawn) {
            std::fprintf(stderr, "reference frame failed: %s\n", drawn.error().c_str());
            return false;
        }
        return checks.finish().has_value();
    }

    // Milliseconds per frame over `count` frames, each one waited out.
    double batch(Variant v, int count) const {
        wait_for_next_frame();
        const double start = emscripten_get_now();
        for (int i = 0; i < count; ++i) {
            if (!one(v)) return -1.0;
            wait_for_next_frame();
        }
        return (emscripten_get_now() - start) / count;
    }
};

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2.0;
}

}  // namespace

int main(int argc, char** argv) {
    const Options options = parse(argc, argv);
    auto started = start_up();
    if (!started) return EXIT_FAILURE;
    auto reference = MadeOnceRenderer::create(started->loop.scene);
    if (!reference) {
        std::fprintf(stderr, "reference set-up failed: %s\n", reference.error().c_str());
        return EXIT_FAILURE;
    }
    real_get_error = std::exchange(gl.GetError, &counted_get_error);
    const Frames frames{started->loop, *reference};

    if (!options.only.empty()) {
        std::size_t v = 0;
        while (v < variant_count && options.only != variant_keys[v]) ++v;
        if (v == variant_count) {
            std::fprintf(stderr, "no kind of frame '%s'\n", options.only.c_str());
            return EXIT_FAILURE;
        }
        if (frames.batch(static_cast<Variant>(v), options.warmup) < 0.0) return EXIT_FAILURE;
        std::printf("batch-start %s\n", variant_keys[v]);
        const double per_frame = frames.batch(static_cast<Variant>(v), options.frames);
        std::printf("batch-end %s %.3f ms\n", variant_keys[v], per_frame);
        gl.GetError = real_get_error;
        return per_frame < 0.0 ? EXIT_FAILURE : EXIT_SUCCESS;
    }

    std::array<std::vector<double>, variant_count> ms;
    std::array<double, variant_count> checks_per_frame{};
    for (int round = 0; round < options.rounds; ++round) {
        for (std::size_t k = 0; k < variant_count; ++k) {
            const auto v =
                static_cast<Variant>((k + static_cast<std::size_t>(round)) % variant_count);
            if (frames.batch(v, options.warmup) < 0.0) return EXIT_FAILURE;
            get_error_calls = 0;
            const double per_frame = frames.batch(v, options.frames);
            if (per_frame < 0.0) return EXIT_FAILURE;
            checks_per_frame[v] = static_cast<double>(get_error_calls) / options.frames;
            ms[v].push_back(per_frame);
            std::printf("round %d %s %.3f ms\n", round, variant_keys[v], per_frame);
        }
    }
    gl.GetError = real_get_error;

    std::string line = "KELVO_WEB_BENCH {";
    for (std::size_t v = 0; v < variant_count; ++v) {
        char item[160];
        std::snprintf(item, sizeof item, "%s\"%s\": {\"ms\": %.3f, \"glGetError_per_frame\": %.1f}",
                      v == 0 ? "" : ", ", variant_keys[v], median(ms[v]), checks_per_frame[v]);
        line += item;
    }
    char tail[96];
    std::snprintf(tail, sizeof tail, ", \"rounds\": %d, \"frames\": %d}", options.rounds,
                  options.frames);
    line += tail;
    std::puts(line.c_str());
    return EXIT_SUCCESS;
}
