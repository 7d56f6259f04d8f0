// A long run of draw_scene with the real scene and a camera that keeps
// moving, then checks that nothing leaked or broke: the scene's textures and
// programs are still alive, no vertex array or buffer made by a frame
// survives, GL reports no error, and the resident memory has not grown.
// Prints the figures; exits non-zero when a check fails.
//
// usage: soak [--frames N]
#include <SDL.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>

#include "app/frame.hpp"
#include "app/loop.hpp"
#include "base/address_sanitizer.hpp"
#include "bench_support.hpp"
#include "gl/gl_api.hpp"

namespace {

using namespace kelvo;
using namespace kelvo::bench;

// Two views of memory, compared between frame 100 and the end.
//
// The resident set is the figure the system shows, but it moves in steps
// that are no leak: glibc raises its mmap threshold when a large block is
// freed, so a block of about 1 MiB that the driver or X allocates every frame
// can move from its own mapping into the heap, whose pages then stay
// resident. Runs here showed 0, and once 2, such steps, each 1 MiB, early in
// the run and flat afterwards. Hence a slack of 4 MiB.
//
// The allocator's bytes in use do not move with such a shift and stay within
// some 150 KiB of themselves from frame to frame (blocks in flight in the
// rasterizer threads). Over 10,000 frames, a leak of more than 52 bytes a
// frame exceeds the 512 KiB allowed; the reference-count records of one
// frame's six GL objects alone are 192 bytes, and a leaked buffer or vertex
// array, with its driver record and vertex data, exceeds both slacks by far.
constexpr std::size_t rss_slack = std::size_t{4} << 20;
constexpr std::size_t in_use_slack = std::size_t{512} << 10;
constexpr int baseline_frame = 100;

// Every name glGenBuffers / glGenVertexArrays hands out goes through these;
// only the largest and a count are kept, so the bookkeeping itself allocates
// nothing while the memory is watched.
struct Names {
    PFNGLGENBUFFERSPROC gen_buffers = nullptr;
    PFNGLGENVERTEXARRAYSPROC gen_vertex_arrays = nullptr;
    GLuint max_buffer = 0;
    GLuint max_vertex_array = 0;
    long buffers = 0;
    long vertex_arrays = 0;
};
Names names;

void APIENTRY noting_gen_buffers(GLsizei n, GLuint* out) {
    names.gen_buffers(n, out);
    for (GLsizei i = 0; i < n; ++i) names.max_buffer = std::max(names.max_buffer, out[i]);
    names.buffers += n;
}

void APIENTRY noting_gen_vertex_arrays(GLsizei n, GLuint* out) {
    names.gen_vertex_arrays(n, out);
    for (GLsizei i = 0; i < n; ++i)
        names.max_vertex_array = std::max(names.max_vertex_array, out[i]);
    names.vertex_arrays += n;
}

// Synthetic input for pass `frame`: the held keys change every 250 passes,
// the mouse sweeps back and forth, turning the heading round and round and
// the elevation up and down by some 60 degrees.
void steer(FlyCamera& camera, MouseDelta& delta, int frame) {
    const int phase = (frame / 250) % 6;
    camera.moving_forward = phase == 0 || phase == 4;
    camera.moving_right = phase == 1 || phase == 4;
    camera.moving_backward = phase == 2 || phase == 5;
    camera.moving_left = phase == 3 || phase == 5;
    const double t = frame;
    delta.dx = static_cast<Sint32>(std::lround(12.0 * std::sin(t / 97.0)));
    delta.dy = static_cast<Sint32>(std::lround(1.6 * std::cos(t / 151.0)));
}

double mib(std::size_t bytes) {
    return static_cast<double>(bytes) / (1024.0 * 1024.0);
}

struct Memory {
    std::size_t resident = 0;
    std::size_t in_use = 0;
};

// Taken with the rasterizer idle, so that no frame is half-way through.
Memory memory_now() {
    gl.Finish();
    return {resident_bytes(), malloc_in_use_bytes()};
}

std::string mib_list(const auto& samples, std::size_t Memory::*field) {
    std::string list;
    for (const Memory& m : samples) {
        char text[32];
        std::snprintf(text, sizeof text, "%s%.2f", list.empty() ? "" : " ", mib(m.*field));
        list += text;
    }
    return list;
}

int run(int frames) {
    auto session = open_gl_session();
    if (!session) {
        std::fprintf(stderr, "soak: %s\n", session.error().c_str());
        return EXIT_FAILURE;
    }
    SDL_Window* window = session->window.get();
    auto scene = load_scene(asset_folder);
    if (!scene) return EXIT_FAILURE;

    names.gen_buffers = std::exchange(gl.GenBuffers, &noting_gen_buffers);
    names.gen_vertex_arrays = std::exchange(gl.GenVertexArrays, &noting_gen_vertex_arrays);

    constexpr int samples = 10;
    std::array<Memory, samples> series{};
    Memory baseline;
    FlyCamera camera;
    MouseDelta delta;
    const std::int64_t start = monotonic_ns();
    for (int frame = 0; frame < frames; ++frame) {
        // A pass of the main loop; nobody types on the Xvfb screen, so the
        // input comes from steer().
        (void)drain_events(camera, delta);
        steer(camera, delta, frame);
        update_camera(camera, delta);
        if (!draw_scene(window, camera, *scene)) {
            std::fprintf(stderr, "soak: draw_scene stopped at frame %d\n", frame);
            return EXIT_FAILURE;
        }
        if (frame + 1 == baseline_frame) baseline = memory_now();
        if ((frame + 1) % (frames / samples) == 0 && (frame + 1) / (frames / samples) <= samples) {
            series[static_cast<std::size_t>((frame + 1) / (frames / samples) - 1)] = memory_now();
        }
    }
    gl.Finish();
    const double seconds = seconds_since(start);
    const Memory end = memory_now();
    const GLenum error = gl.GetError();

    bool ok = true;
    const auto check = [&ok](bool passed, const char* what) {
        std::printf("| %s | %s |\n", what, passed ? "pass" : "FAIL");
        ok = ok && passed;
    };

    std::printf("\n## Soak: %d frames of draw_scene, camera moving\n\n", frames);
    std::printf("| figure | value |\n|---|---|\n");
    std::printf("| wall time | %.1f s (%.2f ms/frame) |\n", seconds, 1e3 * seconds / frames);
    std::printf("| camera at the end | (%.2f, %.2f, %.2f), yaw %.1f, pitch %.1f |\n",
                static_cast<double>(camera.position.x), static_cast<double>(camera.position.y),
                static_cast<double>(camera.position.z), static_cast<double>(camera.yaw),
                static_cast<double>(camera.pitch));
    std::printf("| buffers / vertex arrays made | %ld / %ld |\n", names.buffers,
                names.vertex_arrays);
    std::printf("| largest name handed out: buffer / vertex array | %u / %u |\n", names.max_buffer,
                names.max_vertex_array);
    std::printf("| resident: after frame %d / at the end | %.2f / %.2f MiB (%+.3f MiB) |\n",
                baseline_frame, mib(baseline.resident), mib(end.resident),
                mib(end.resident) - mib(baseline.resident));
    std::printf("| malloc in use: after frame %d / at the end | %.2f / %.2f MiB (%+.3f MiB) |\n",
                baseline_frame, mib(baseline.in_use), mib(end.in_use),
                mib(end.in_use) - mib(baseline.in_use));
    std::printf("| resident every %d frames, MiB | %s |\n", frames / samples,
                mib_list(series, &Memory::resident).c_str());
    std::printf("| malloc in use every %d frames, MiB | %s |\n", frames / samples,
                mib_list(series, &Memory::in_use).c_str());

    std::printf("\n| check | result |\n|---|---|\n");
    const auto expected = static_cast<long>(frames) * 3;  // map, light cube, sky box
    check(names.buffers == expected && names.vertex_arrays == expected,
          "one buffer and one vertex array per drawn object per frame");
    bool scene_alive = gl.IsTexture(scene->sky_box.texture.name()) == GL_TRUE &&
                       gl.IsProgram(scene->sky_box.program.name()) == GL_TRUE;
    for (const auto& node : scene->scene.nodes) {
        if (!node.data) continue;
        scene_alive = scene_alive && gl.IsTexture(node.data->texture.name()) == GL_TRUE &&
                      gl.IsProgram(node.data->program.name()) == GL_TRUE;
    }
    check(scene_alive, "the scene's textures and programs are alive");
    // The scene owns no buffer or vertex array, so every name up to the
    // largest handed out must be free again.
    bool none_left = true;
    for (GLuint n = 1; n <= std::max(names.max_buffer, names.max_vertex_array); ++n) {
        none_left = none_left && gl.IsBuffer(n) == GL_FALSE && gl.IsVertexArray(n) == GL_FALSE;
    }
    check(none_left, "no buffer or vertex array survives its frame");
    check(error == GL_NO_ERROR, "glGetError is GL_NO_ERROR at the end");
#if defined(KELVO_ADDRESS_SANITIZER)
    // AddressSanitizer holds freed blocks in quarantine and has an allocator
    // of its own: only a build without it can tell a leak this way.
    std::printf("| memory checks | skipped (AddressSanitizer) |\n");
#else
    check(end.resident <= baseline.resident + rss_slack,
          "resident memory within 4 MiB of frame 100's");
    check(end.in_use <= baseline.in_use + in_use_slack,
          "malloc bytes in use within 512 KiB of frame 100's");
#endif

    gl.GenBuffers = names.gen_buffers;
    gl.GenVertexArrays = names.gen_vertex_arrays;
    return ok ? EXIT_SUCCESS : EXIT_FAILURE;
}

}  // namespace

int main(int argc, char** argv) {
    install_out_of_memory_handler();
    int frames = 10'000;
    if (argc > 2 && std::strcmp(argv[1], "--frames") == 0) frames = std::atoi(argv[2]);
    if (frames < 10 * baseline_frame) {
        std::fprintf(stderr, "soak: --frames must be at least %d\n", 10 * baseline_frame);
        return EXIT_FAILURE;
    }
    return run(frames);
}
