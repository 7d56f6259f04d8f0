// The map's shader works out the eye and the normal of the drawn plane once
// per vertex; the version before it (bench/shaders/container_052789c.*) did
// so for every fragment. Both must draw the same pictures, from the start
// and from turned and moved places, the lamp on either side of the map.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "app/frame.hpp"
#include "app/window_size.hpp"
#include "base/files.hpp"
#include "gl_test.hpp"

namespace kelvo {
namespace {

using kelvo::testing::ScopedGlOverride;

constexpr int screen_w = 1920;
constexpr int screen_h = 1080;

std::vector<std::uint8_t>* capture = nullptr;
int vertex_array_deletes = 0;
PFNGLDELETEVERTEXARRAYSPROC real_delete_vertex_arrays = nullptr;

// The sky box's vertex array is the last object of a frame to go: read the
// back buffer right before, when the whole frame is drawn and not yet swapped.
void APIENTRY capture_before_last_delete(GLsizei n, const GLuint* names) {
    if (++vertex_array_deletes % 3 == 0) {
        capture->resize(std::size_t{screen_w} * screen_h * 4);
        gl.ReadPixels(0, 0, screen_w, screen_h, GL_RGBA, GL_UNSIGNED_BYTE, capture->data());
    }
    real_delete_vertex_arrays(n, names);
}

// Where all windows draw into one surface that SDL empties when any of them
// ends (as the shutdown cases' do), the shared window gets its size back, and
// the viewport with it, or the frames below would be read from an empty
// buffer. Where each window has its own, the size is already right.
void give_back_full_hd(SDL_Window* window) {
    if (window_size(window).drawable == Size{screen_w, screen_h}) return;
    SDL_SetWindowSize(window, screen_w, screen_h);
    gl.Viewport(0, 0, screen_w, screen_h);
}

// Pixels of another colour than the first one's: a frame left undrawn (or
// read from an empty buffer) has next to none, and would match any other.
std::size_t varied(const std::vector<std::uint8_t>& pixels) {
    std::size_t count = 0;
    for (std::size_t i = 4; i < pixels.size(); i += 4) {
        if (!std::equal(&pixels[i], &pixels[i + 3], pixels.data())) ++count;
    }
    return count;
}

std::vector<std::uint8_t> frame(const LoadedScene& loaded, const FlyCamera& camera) {
    std::vector<std::uint8_t> pixels;
    capture = &pixels;
    vertex_array_deletes = 0;
    const ScopedGlOverride release(gl.DeleteVertexArrays, capture_before_last_delete);
    real_delete_vertex_arrays = release.original();
    EXPECT_TRUE(draw_scene(testing::gl_test_window(), camera, loaded));
    return pixels;
}

std::string read(const char* name) {
    auto text = read_file_to_string(join_path(KELVO_OLD_SHADER_DIR, name));
    if (!text) ADD_FAILURE() << "cannot read " << name << " in " << KELVO_OLD_SHADER_DIR;
    return text ? std::move(*text) : std::string();
}

struct View {
    const char* name;
    glm::vec3 position;
    float yaw;    // degrees; 270 looks down -z, at the map
    float pitch;  // degrees
};

// The map lies in z = -3, the lamp at (1.2, 1.0, -4.5) behind it as seen
// from the start.
constexpr View views[] = {
    {"the start", {0.0f, 0.0f, 0.0f}, 270.0f, 0.0f},
    {"turned right and down", {0.0f, 0.0f, 0.0f}, 290.0f, -15.0f},
    {"moved in, up and to the side", {1.5f, 1.0f, -1.0f}, 255.0f, -10.0f},
    {"behind the map past the lamp, looking back", {0.5f, 0.5f, -9.0f}, 90.0f, 0.0f},
    {"low over the map, looking across it", {0.0f, -6.0f, -1.0f}, 270.0f, 60.0f},
    {"high above the lamp, behind the map, looking down", {1.2f, 8.0f, -6.0f}, 90.0f, -75.0f},
    {"far up the map's plane on the lamp's side: the highlight",
     {1.2f, 12.0f, -5.0f},
     90.0f,
     -80.0f},
};

TEST(MapShader, DrawsWhatThePerFragmentVersionDrew) {
    give_back_full_hd(testing::gl_test_window());
    const WindowSize size = window_size(testing::gl_test_window());
    ASSERT_TRUE(size.window == size.drawable && size.drawable == (Size{screen_w, screen_h}))
        << "window " << size.window.width << "x" << size.window.height << ", drawable "
        << size.drawable.width << "x" << size.drawable.height;
    testing::clear_gl_errors();
    ::testing::internal::CaptureStdout();
    auto loaded = load_scene(KELVO_ASSET_DIR);
    ::testing::internal::GetCapturedStdout();
    ASSERT_TRUE(loaded);
    auto previous = Program::create(read("container_052789c.vs"), read("container_052789c.fs"));
    ASSERT_TRUE(previous) << previous.error();
    RenderData& map = *loaded->scene.nodes.at(1).data;
    const Program committed = map.program;

    for (const View& view : views) {
        FlyCamera camera;
        camera.position = view.position;
        camera.yaw = view.yaw;
        camera.pitch = view.pitch;
        MouseDelta none;
        update_camera(camera, none);

        map.program = committed;
        const auto now = frame(*loaded, camera);
        map.program = *previous;
        const auto before = frame(*loaded, camera);
        ASSERT_EQ(now.size(), std::size_t{screen_w} * screen_h * 4) << view.name;
        ASSERT_EQ(before.size(), now.size()) << view.name;
        EXPECT_GT(varied(now), now.size() / 4 / 4) << view.name << ": next to one colour";

        // One level: float rounding that lands on the other side of a half.
        int worst = 0;
        std::size_t worst_at = 0;
        std::size_t off = 0;
        std::size_t differing = 0;
        for (std::size_t i = 0; i < now.size(); i += 4) {
            int d = 0;
            for (std::size_t k = 0; k < 3; ++k)
                d = std::max(d, std::abs(now[i + k] - before[i + k]));
            if (d > 0) ++differing;
            if (d > 1) ++off;
            if (d > worst) {
                worst = d;
                worst_at = i / 4;
            }
        }
        EXPECT_EQ(off, 0u) << view.name << ": worst " << worst << " levels at ("
                           << worst_at % screen_w << ", " << worst_at / screen_w << "), "
                           << differing << " pixels differ at all";
    }
    map.program = committed;
    EXPECT_EQ(gl.GetError(), static_cast<GLenum>(GL_NO_ERROR));
}

}  // namespace
}  // namespace kelvo
