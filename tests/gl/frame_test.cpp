// One frame at a time against the real driver: what reaches the screen, the
// uniforms and attributes each draw gets, and the stops of the failure paths.
#include "app/frame.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <ostream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "death_test.hpp"
#include "gl/gl_error_watch.hpp"
#include "gl_call_log.hpp"
#include "gl_test.hpp"
#include "image_encode.hpp"
#include "utf8_path.hpp"

namespace kelvo {
namespace {

using kelvo::testing::ScopedGlOverride;
namespace fs = std::filesystem;

constexpr int screen_w = 1920;
constexpr int screen_h = 1080;

struct Rgb {
    int r, g, b;
};

// Flat sky faces, so that a pixel tells which face it shows.
constexpr std::array<std::pair<const char*, Rgb>, 6> flat_faces = {{
    {"right.jpg", {220, 40, 40}},
    {"left.jpg", {40, 200, 40}},
    {"top.jpg", {230, 230, 40}},
    {"bottom.jpg", {40, 200, 220}},
    {"back.jpg", {200, 40, 200}},
    {"front.jpg", {250, 250, 250}},
}};

// The real shaders and tile texture beside six flat-coloured sky faces.
class FlatSkyFolder {
  public:
    FlatSkyFolder()
        : path_(fs::temp_directory_path() / ("kelvo-frame-" + std::to_string(::getpid()))) {
        fs::create_directories(path_);
        for (const char* name : {"container.vs", "container.fs", "light.vs", "light.fs",
                                 "cubemap.vs", "cubemap.fs", "kelvo-trixel.png"}) {
            fs::copy_file(test::fs_path(KELVO_ASSET_DIR) / name, path_ / name,
                          fs::copy_options::overwrite_existing);
        }
        for (const auto& [name, colour] : flat_faces) {
            std::vector<std::uint8_t> rgb;
            for (int i = 0; i < 64 * 64; ++i) {
                rgb.push_back(static_cast<std::uint8_t>(colour.r));
                rgb.push_back(static_cast<std::uint8_t>(colour.g));
                rgb.push_back(static_cast<std::uint8_t>(colour.b));
            }
            const auto jpeg = tools::encode_jpeg(64, 64, rgb, 95);
            EXPECT_TRUE(jpeg.has_value());
            std::ofstream(path_ / name, std::ios::binary)
                .write(reinterpret_cast<const char*>(jpeg->data()),
                       static_cast<std::streamsize>(jpeg->size()));
        }
    }
    ~FlatSkyFolder() { fs::remove_all(path_); }
    std::string string() const { return test::utf8_of(path_); }

  private:
    fs::path path_;
};

LoadedScene load(const std::string& folder) {
    ::testing::internal::CaptureStdout();
    auto loaded = load_scene(folder);
    ::testing::internal::GetCapturedStdout();
    if (!loaded) ADD_FAILURE() << loaded.error().message;
    return std::move(*loaded);
}

FlyCamera start_camera() {
    FlyCamera camera;
    MouseDelta none;
    update_camera(camera, none);
    return camera;
}

// --- What the GL calls of a frame saw -----------------------------------

struct UniformCall {
    GLuint program;
    std::string name;
    std::vector<float> values;
};

struct FrameLog {
    GLuint current_program = 0;
    std::map<std::pair<GLuint, GLint>, std::string> uniform_names;
    std::vector<UniformCall> uniforms;
    struct Pointer {
        GLuint index;
        GLint size;
        GLsizei stride;
        std::uintptr_t offset;
    };
    std::vector<Pointer> pointers;
    std::vector<GLuint> enabled;
    std::vector<GLsizei> draws;
    std::vector<GLuint> buffers;
    std::vector<GLuint> vertex_arrays;
    // Buffer and vertex-array deletions in the order they came.
    struct Release {
        enum Kind { buffer, vertex_array } kind;
        GLuint name;
        friend bool operator==(const Release&, const Release&) = default;
    };
    std::vector<Release> releases;
    int vertex_array_deletes = 0;
    std::vector<std::uint8_t> pixels;  // the frame just before the swap
};

FrameLog* log_ = nullptr;
GlApi original;

void APIENTRY record_use_program(GLuint program) {
    log_->current_program = program;
    original.UseProgram(program);
}
GLint APIENTRY record_uniform_location(GLuint program, const GLchar* name) {
    const GLint location = original.GetUniformLocation(program, name);
    log_->uniform_names[{program, location}] = name;
    return location;
}
void record_uniform(GLint location, const GLfloat* v, std::size_t n) {
    log_->uniforms.push_back({log_->current_program,
                              log_->uniform_names[{log_->current_program, location}],
                              std::vector<float>(v, v + n)});
}
void APIENTRY record_matrix4(GLint location, GLsizei count, GLboolean transpose, const GLfloat* v) {
    record_uniform(location, v, 16);
    original.UniformMatrix4fv(location, count, transpose, v);
}
void APIENTRY record_vec3(GLint location, GLsizei count, const GLfloat* v) {
    record_uniform(location, v, 3);
    original.Uniform3fv(location, count, v);
}
void APIENTRY record_pointer(GLuint index, GLint size, GLenum type, GLboolean normalized,
                             GLsizei stride, const void* pointer) {
    log_->pointers.push_back({index, size, stride, reinterpret_cast<std::uintptr_t>(pointer)});
    original.VertexAttribPointer(index, size, type, normalized, stride, pointer);
}
void APIENTRY record_enable_array(GLuint index) {
    log_->enabled.push_back(index);
    original.EnableVertexAttribArray(index);
}
void APIENTRY record_draw(GLenum mode, GLint first, GLsizei count) {
    log_->draws.push_back(count);
    original.DrawArrays(mode, first, count);
}
void APIENTRY record_gen_buffers(GLsizei n, GLuint* names) {
    original.GenBuffers(n, names);
    log_->buffers.insert(log_->buffers.end(), names, names + n);
}
void APIENTRY record_gen_vertex_arrays(GLsizei n, GLuint* names) {
    original.GenVertexArrays(n, names);
    log_->vertex_arrays.insert(log_->vertex_arrays.end(), names, names + n);
}
// The sky box's vertex array is the last object of a frame to go: read the
// back buffer right before, when the whole frame is drawn and not yet swapped.
void APIENTRY record_delete_buffers(GLsizei n, const GLuint* names) {
    for (GLsizei i = 0; i < n; ++i) log_->releases.push_back({FrameLog::Release::buffer, names[i]});
    original.DeleteBuffers(n, names);
}
void APIENTRY capture_before_last_delete(GLsizei n, const GLuint* names) {
    for (GLsizei i = 0; i < n; ++i) {
        log_->releases.push_back({FrameLog::Release::vertex_array, names[i]});
    }
    if (++log_->vertex_array_deletes % 3 == 0) {
        log_->pixels.resize(std::size_t{screen_w} * screen_h * 4);
        original.ReadPixels(0, 0, screen_w, screen_h, GL_RGBA, GL_UNSIGNED_BYTE,
                            log_->pixels.data());
    }
    original.DeleteVertexArrays(n, names);
}

// Every recording entry for the scope of one test.
class Recording {
  public:
    Recording()
        : use_(gl.UseProgram, record_use_program),
          location_(gl.GetUniformLocation, record_uniform_location),
          matrix_(gl.UniformMatrix4fv, record_matrix4),
          vec3_(gl.Uniform3fv, record_vec3),
          pointer_(gl.VertexAttribPointer, record_pointer),
          enable_(gl.EnableVertexAttribArray, record_enable_array),
          draw_(gl.DrawArrays, record_draw),
          buffers_(gl.GenBuffers, record_gen_buffers),
          arrays_(gl.GenVertexArrays, record_gen_vertex_arrays),
          delete_buffers_(gl.DeleteBuffers, record_delete_buffers),
          delete_arrays_(gl.DeleteVertexArrays, capture_before_last_delete) {}
    FrameLog log;

  private:
    struct Install {
        explicit Install(FrameLog* target) {
            original = gl;
            log_ = target;
        }
    } install_{&log};
    ScopedGlOverride<PFNGLUSEPROGRAMPROC> use_;
    ScopedGlOverride<PFNGLGETUNIFORMLOCATIONPROC> location_;
    ScopedGlOverride<PFNGLUNIFORMMATRIX4FVPROC> matrix_;
    ScopedGlOverride<PFNGLUNIFORM3FVPROC> vec3_;
    ScopedGlOverride<PFNGLVERTEXATTRIBPOINTERPROC> pointer_;
    ScopedGlOverride<PFNGLENABLEVERTEXATTRIBARRAYPROC> enable_;
    ScopedGlOverride<PFNGLDRAWARRAYSPROC> draw_;
    ScopedGlOverride<PFNGLGENBUFFERSPROC> buffers_;
    ScopedGlOverride<PFNGLGENVERTEXARRAYSPROC> arrays_;
    ScopedGlOverride<PFNGLDELETEBUFFERSPROC> delete_buffers_;
    ScopedGlOverride<PFNGLDELETEVERTEXARRAYSPROC> delete_arrays_;
};

void PrintTo(const FrameLog::Release& r, std::ostream* os) {
    *os << (r.kind == FrameLog::Release::buffer ? "buffer " : "vertex array ") << r.name;
}

Rgb pixel(const FrameLog& log, int x, int y) {
    const std::size_t i = (std::size_t(y) * screen_w + std::size_t(x)) * 4;
    return {log.pixels[i], log.pixels[i + 1], log.pixels[i + 2]};
}

// JPEG's chroma subsampling and rounding move a flat colour by a few levels.
bool near(Rgb a, Rgb b, int tolerance = 12) {
    return std::abs(a.r - b.r) <= tolerance && std::abs(a.g - b.g) <= tolerance &&
           std::abs(a.b - b.b) <= tolerance;
}

std::vector<UniformCall> calls_named(const FrameLog& log, std::string_view name) {
    std::vector<UniformCall> out;
    for (const auto& c : log.uniforms)
        if (c.name == name) out.push_back(c);
    return out;
}

class Frame : public ::testing::Test {
  protected:
    void SetUp() override { testing::clear_gl_errors(); }
    SDL_Window* window() const { return testing::gl_test_window(); }

    // The start view over the flat-coloured sky, as read back before the swap.
    void draw_start_view(FrameLog& log) {
        const FlatSkyFolder folder;
        const LoadedScene loaded = load(folder.string());
        Recording recording;
        ASSERT_TRUE(draw_scene(window(), start_camera(), loaded));
        log = std::move(recording.log);
    }
};

TEST_F(Frame, SkyCoversTheScreenAndTheMapLiesStraightAhead) {
    FrameLog log;
    ASSERT_NO_FATAL_FAILURE(draw_start_view(log));
    ASSERT_EQ(log.pixels.size(), std::size_t{screen_w} * screen_h * 4);

    std::size_t clear_coloured = 0;
    for (std::size_t i = 0; i < log.pixels.size(); i += 4) {
        if (log.pixels[i] == 0 && log.pixels[i + 1] == 0 && log.pixels[i + 2] == 255)
            ++clear_coloured;
    }
    EXPECT_EQ(clear_coloured, 0u) << "the clear colour shows through the sky";

    // Hex (0, 0, 0) sits on the view axis: the centre is lit map, warm and
    // unlike every sky face.
    const Rgb centre = pixel(log, screen_w / 2, screen_h / 2);
    EXPECT_GT(centre.r, centre.g);
    EXPECT_GT(centre.g, centre.b);
    for (const auto& [name, colour] : flat_faces) EXPECT_FALSE(near(centre, colour)) << name;

    // Down and to the left the view runs past the map's edge into the -z face.
    EXPECT_TRUE(near(pixel(log, 200, 100), flat_faces[5].second));
    // Looking down -z, the upper left corner of the screen is still the front face,
    // and nothing of the other faces is in view at the start.
    EXPECT_TRUE(near(pixel(log, 10, screen_h - 10), flat_faces[5].second));
}

// From the start the lamp (z = -4.5) is behind the map (z = -3), so nothing on
// the map can mirror it: under the white light every map pixel is the tile
// colour scaled, its channels in the ratios of the lit centre's. A highlight
// adds white and breaks them (the wedge once did by up to 18 levels).
TEST_F(Frame, StartViewShowsNoHighlight) {
    FrameLog log;
    ASSERT_NO_FATAL_FAILURE(draw_start_view(log));
    ASSERT_EQ(log.pixels.size(), std::size_t{screen_w} * screen_h * 4);

    const Rgb c = pixel(log, screen_w / 2, screen_h / 2);
    ASSERT_GT(c.g, 64);
    long map_pixels = 0;
    long off_colour = 0;
    int worst = 0;
    for (int y = 0; y < screen_h; ++y) {
        for (int x = 0; x < screen_w; ++x) {
            const Rgb p = pixel(log, x, y);
            // Only the front sky face is in view besides the map; dark pixels
            // are too coarse in 8 bits to carry a ratio.
            if (near(p, flat_faces[5].second) || p.g < 24) continue;
            ++map_pixels;
            int off = std::abs(p.b * c.g - c.b * p.g) / c.g;
            if (p.r < 250) off = std::max(off, std::abs(p.r * c.g - c.r * p.g) / c.g);
            worst = std::max(worst, off);
            if (off > 3) ++off_colour;
        }
    }
    EXPECT_GT(map_pixels, long{screen_w} * screen_h / 4);
    EXPECT_EQ(off_colour, 0) << "worst " << worst << " levels off the tile colour's ratios";
}

TEST_F(Frame, TurningShowsTheOtherFaces) {
    const FlatSkyFolder folder;
    const LoadedScene loaded = load(folder.string());
    struct Case {
        const char* name;
        Sint32 dx, dy;
        std::size_t face;
    };
    // 0.25 degrees per unit: 360 units turn 90 degrees; pitch stops at 89.
    const Case cases[] = {
        {"turn right to +x", 360, 0, 0},  {"turn left to -x", -360, 0, 1},
        {"look up to +y", 0, -400, 2},    {"look down to -y", 0, 400, 3},
        {"turn around to +z", 720, 0, 4},
    };
    for (const Case& c : cases) {
        Recording recording;
        FlyCamera camera;
        MouseDelta delta{c.dx, c.dy};
        update_camera(camera, delta);
        ASSERT_TRUE(draw_scene(window(), camera, loaded));
        EXPECT_TRUE(
            near(pixel(recording.log, screen_w / 2, screen_h / 2), flat_faces[c.face].second))
            << c.name;
    }
}

TEST_F(Frame, UniformsOfEveryDraw) {
    const LoadedScene loaded = load(KELVO_ASSET_DIR);
    const GLuint map_program = loaded.scene.nodes[1].data->program.name();
    const GLuint light_program = loaded.scene.nodes[2].data->program.name();
    const GLuint sky_program = loaded.sky_box.program.name();

    // Different places and headings: the view moves, light_pos and view_pos don't.
    const std::array<MouseDelta, 3> turns = {{{0, 0}, {123, -45}, {-700, 300}}};
    FlyCamera camera = start_camera();
    for (std::size_t frame = 0; frame < turns.size(); ++frame) {
        Recording recording;
        MouseDelta turn = turns[frame];
        camera.moving_forward = frame > 0;
        camera.moving_right = frame > 1;
        update_camera(camera, turn);
        ASSERT_TRUE(draw_scene(window(), camera, loaded));
        const FrameLog& log = recording.log;

        const auto projection = calls_named(log, "projection");
        ASSERT_EQ(projection.size(), 3u);  // map, light, sky
        for (const auto& p : projection) {
            // 1 / tan(pi / 8) and that over 1920 / 1080; float rounding of tan.
            EXPECT_NEAR(p.values[5], 2.4142137f, 1e-5f);
            EXPECT_NEAR(p.values[0], 2.4142137f / 1.7777778f, 1e-5f);
            EXPECT_FLOAT_EQ(p.values[11], -1.0f);
        }

        const auto model = calls_named(log, "matrix");
        ASSERT_EQ(model.size(), 2u);
        EXPECT_EQ(model[0].program, map_program);  // the map first, then the light
        EXPECT_EQ(model[1].program, light_program);
        const std::vector<float> identity{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
        EXPECT_EQ(model[0].values, identity);
        const std::vector<float> light_model{0.2f, 0, 0,    0, 0,    0.2f, 0,     0,
                                             0,    0, 0.2f, 0, 1.2f, 1.0f, -4.5f, 1};
        EXPECT_EQ(model[1].values, light_model);

        for (const auto& c : calls_named(log, "light_pos")) {
            EXPECT_EQ(c.values, (std::vector<float>{1.2f, 1.0f, -4.5f}));
        }
        for (const auto& c : calls_named(log, "view_pos")) {
            EXPECT_EQ(c.values, (std::vector<float>{0.0f, 0.0f, 0.0f}));
        }
        EXPECT_EQ(calls_named(log, "object_color").at(0).values,
                  (std::vector<float>{1.0f, 0.5f, 0.31f}));
        const auto light_color = calls_named(log, "light_color");
        ASSERT_EQ(light_color.size(), 2u);  // map, light
        for (const auto& c : light_color) {
            EXPECT_EQ(c.values, (std::vector<float>{1.0f, 1.0f, 1.0f}));
        }

        const auto views = calls_named(log, "view");
        ASSERT_EQ(views.size(), 3u);
        EXPECT_EQ(views[2].program, sky_program);
        EXPECT_EQ(std::vector<float>(views[2].values.begin() + 12, views[2].values.end()),
                  (std::vector<float>{0.0f, 0.0f, 0.0f, 1.0f}))
            << "the sky moved with the camera in frame " << frame;
        // Wherever the camera is, the sky turns exactly as the scene does: both
        // views share their rotation (the upper left 3x3), up to rounding.
        for (int col = 0; col < 3; ++col) {
            for (int row = 0; row < 3; ++row) {
                const std::size_t i = std::size_t(4 * col + row);
                EXPECT_NEAR(views[2].values[i], views[0].values[i], 1e-6f)
                    << "column " << col << " row " << row << " in frame " << frame;
            }
        }
        if (frame > 0) {
            // The scene's view does carry the camera's translation.
            EXPECT_NE(std::vector<float>(views[0].values.begin() + 12, views[0].values.end()),
                      (std::vector<float>{0.0f, 0.0f, 0.0f, 1.0f}));
        }
        EXPECT_EQ(log.draws, (std::vector<GLsizei>{378, 36, 36}));
    }
}

// Test programs with fewer attributes than the scene's vertices carry.
constexpr const char* no_tex_vs = R"(#version 330 core
in vec3 position;
in vec3 normal;
uniform mat4 view;
uniform mat4 matrix;
uniform mat4 projection;
out vec3 shade;
void main() {
    shade = normal;
    gl_Position = projection * view * matrix * vec4(position, 1.0);
}
)";
constexpr const char* no_tex_fs = R"(#version 330 core
in vec3 shade;
out vec4 color;
void main() { color = vec4(abs(shade), 1.0); }
)";
constexpr const char* bare_vs = R"(#version 330 core
void main() { gl_Position = vec4(0.0, 0.0, 0.0, 1.0); }
)";
constexpr const char* bare_fs = R"(#version 330 core
out vec4 color;
void main() { color = vec4(1.0); }
)";

TEST_F(Frame, AnAttributeAProgramLacksIsSkippedAndTheOthersKeepTheirLayout) {
    LoadedScene loaded = load(KELVO_ASSET_DIR);
    auto program = Program::create(no_tex_vs, no_tex_fs);
    ASSERT_TRUE(program) << program.error();
    loaded.scene.nodes[1].data->program = *program;
    const GLint position = *program->get_attribute_location("position");
    const GLint normal = *program->get_attribute_location("normal");
    ASSERT_EQ(*program->get_attribute_location("tex_coords"), -1);

    Recording recording;
    ASSERT_TRUE(draw_scene(window(), start_camera(), loaded));
    const auto& pointers = recording.log.pointers;
    ASSERT_GE(pointers.size(), 2u);
    // The map is drawn first: its program has only position and normal.
    EXPECT_EQ(pointers[0].index, static_cast<GLuint>(position));
    EXPECT_EQ(pointers[0].size, 3);
    EXPECT_EQ(pointers[0].stride, 32);
    EXPECT_EQ(pointers[0].offset, 0u);
    EXPECT_EQ(pointers[1].index, static_cast<GLuint>(normal));
    EXPECT_EQ(pointers[1].size, 3);
    EXPECT_EQ(pointers[1].stride, 32);
    EXPECT_EQ(pointers[1].offset, 20u);
    EXPECT_EQ(recording.log.draws.at(0), 378);
}

TEST_F(Frame, AProgramWithoutAnyOfTheAttributesIsStillDrawn) {
    LoadedScene loaded = load(KELVO_ASSET_DIR);
    auto program = Program::create(bare_vs, bare_fs);
    ASSERT_TRUE(program) << program.error();
    loaded.scene.nodes[1].data->program = *program;
    loaded.scene.nodes[2].data->program = *program;

    Recording recording;
    ASSERT_TRUE(draw_scene(window(), start_camera(), loaded));
    EXPECT_EQ(recording.log.draws, (std::vector<GLsizei>{378, 36, 36}));
    // Only the sky box's "position" is bound.
    ASSERT_EQ(recording.log.pointers.size(), 1u);
    EXPECT_EQ(recording.log.pointers[0].stride, 12);
    EXPECT_EQ(recording.log.enabled.size(), 1u);
}

TEST_F(Frame, NoVertexArrayOrBufferOfAFrameOutlivesIt) {
    const LoadedScene loaded = load(KELVO_ASSET_DIR);
    Recording recording;
    FlyCamera camera = start_camera();
    camera.moving_forward = true;
    // Only the names count here, not the pixels: a one-pixel viewport spares
    // the rasterizer a full-HD frame's fragments (seconds a frame under a
    // CPU emulator). The frame sets none of its own; the next case gets the
    // window's back.
    struct OnePixelViewport {
        std::array<GLint, 4> was{};
        OnePixelViewport() {
            gl.GetIntegerv(GL_VIEWPORT, was.data());
            gl.Viewport(0, 0, 1, 1);
        }
        ~OnePixelViewport() { gl.Viewport(was[0], was[1], was[2], was[3]); }
        OnePixelViewport(const OnePixelViewport&) = delete;
        OnePixelViewport& operator=(const OnePixelViewport&) = delete;
    } one_pixel;
    // Where the program reacts more slowly (the target's wait factor, as
    // under a CPU emulator) a tenth of the frames.
    const std::size_t frames = KELVO_TEST_WAIT_FACTOR > 1 ? 20 : 200;
    for (std::size_t frame = 0; frame < frames; ++frame) {
        MouseDelta turn{3, 1};
        update_camera(camera, turn);
        ASSERT_TRUE(draw_scene(window(), camera, loaded));
    }
    ASSERT_EQ(recording.log.buffers.size(), 3 * frames);  // three draws a frame
    ASSERT_EQ(recording.log.vertex_arrays.size(), 3 * frames);
    for (GLuint name : recording.log.buffers) EXPECT_EQ(gl.IsBuffer(name), GL_FALSE) << name;
    for (GLuint name : recording.log.vertex_arrays)
        EXPECT_EQ(gl.IsVertexArray(name), GL_FALSE) << name;
    // After each draw its buffer goes first, then its vertex array.
    std::vector<FrameLog::Release> releases;
    for (std::size_t i = 0; i < recording.log.buffers.size(); ++i) {
        releases.push_back({FrameLog::Release::buffer, recording.log.buffers[i]});
        releases.push_back({FrameLog::Release::vertex_array, recording.log.vertex_arrays[i]});
    }
    EXPECT_EQ(recording.log.releases, releases);
    EXPECT_EQ(gl.GetError(), static_cast<GLenum>(GL_NO_ERROR));
}

// --- Failure paths ---------------------------------------------------------

// GetError that reports `code` at its n-th call from now (0 = the next one).
int gets_until_error = -1;
GLenum injected_code = GL_NO_ERROR;
GLenum APIENTRY scripted_get_error() {
    const GLenum real = original.GetError();
    if (gets_until_error < 0) return real;
    if (gets_until_error-- == 0) return injected_code;
    return real;
}
void inject(GLenum code, int after_gets) {
    injected_code = code;
    gets_until_error = after_gets;
}

int trigger_draw = -1;  // which DrawArrays of the frame arms the injection
int draws_seen = 0;
int trigger_after_gets = 0;
void APIENTRY arming_draw(GLenum mode, GLint first, GLsizei count) {
    original.DrawArrays(mode, first, count);
    if (++draws_seen == trigger_draw) inject(GL_INVALID_OPERATION, trigger_after_gets);
}
void APIENTRY failing_buffer_data(GLenum target, GLsizeiptr size, const void* data, GLenum usage) {
    original.BufferData(target, size, data, usage);
    inject(GL_OUT_OF_MEMORY, 0);
}
void APIENTRY failing_gen_vertex_arrays(GLsizei n, GLuint* names) {
    original.GenVertexArrays(n, names);
    inject(GL_OUT_OF_MEMORY, 0);
}
void APIENTRY failing_uniform3fv(GLint location, GLsizei count, const GLfloat* v) {
    original.Uniform3fv(location, count, v);
    inject(GL_INVALID_VALUE, 0);
}

class FrameFailure : public Frame {
  protected:
    void SetUp() override {
        Frame::SetUp();
        original = gl;
        gets_until_error = -1;
        draws_seen = 0;
        trigger_draw = -1;
    }
    void TearDown() override { testing::clear_gl_errors(); }

    // The frame's stop message, which must also be what reached standard error.
    std::string stopped_frame(const LoadedScene& loaded) {
        ::testing::internal::CaptureStderr();
        const auto drawn = draw_scene(window(), start_camera(), loaded);
        const std::string err = ::testing::internal::GetCapturedStderr();
        gets_until_error = -1;
        if (drawn) {
            ADD_FAILURE() << "the frame did not stop";
            return {};
        }
        EXPECT_EQ(err, drawn.error().message + "\n");
        return drawn.error().message;
    }
};

TEST_F(FrameFailure, AFailedCheckStopsWithTheCodeInDecimal) {
    const LoadedScene loaded = load(KELVO_ASSET_DIR);
    {
        ScopedGlOverride get(gl.GetError, scripted_get_error);
        ScopedGlOverride data(gl.BufferData, failing_buffer_data);
        EXPECT_EQ(stopped_frame(loaded), "1285");
    }
    {
        ScopedGlOverride get(gl.GetError, scripted_get_error);
        ScopedGlOverride gen(gl.GenVertexArrays, failing_gen_vertex_arrays);
        EXPECT_EQ(stopped_frame(loaded), "1285");
    }
    {
        ScopedGlOverride get(gl.GetError, scripted_get_error);
        ScopedGlOverride uniform(gl.Uniform3fv, failing_uniform3fv);
        EXPECT_EQ(stopped_frame(loaded), "1281");
    }
}

TEST_F(FrameFailure, TheTwoExtraSkyChecksStopWithTheNameAlone) {
    const LoadedScene loaded = load(KELVO_ASSET_DIR);
    ScopedGlOverride get(gl.GetError, scripted_get_error);
    ScopedGlOverride draw(gl.DrawArrays, arming_draw);
    // Right after the sky's draw call: its own check passes, the extra one fails.
    trigger_draw = 3;
    trigger_after_gets = 1;
    EXPECT_EQ(stopped_frame(loaded), "GL_INVALID_OPERATION");
    // After the releases: buffer and vertex-array checks pass, the last one fails.
    draws_seen = 0;
    trigger_after_gets = 4;
    EXPECT_EQ(stopped_frame(loaded), "GL_INVALID_OPERATION");
}

TEST_F(FrameFailure, ALightNodeWithoutTransformationStopsBeforeTheScenePass) {
    LoadedScene loaded = load(KELVO_ASSET_DIR);
    loaded.scene.nodes[loaded.light_node].transformation.reset();
    Recording recording;
    EXPECT_FALSE(stopped_frame(loaded).empty());
    EXPECT_TRUE(recording.log.draws.empty());
    EXPECT_TRUE(recording.log.buffers.empty());
}

// --- A frame whose checks wait for its end (draw_frame deferring, as in a
// browser), against real driver errors --------------------------------------

int counted_gets = 0;
GLenum APIENTRY counting_get_error() {
    ++counted_gets;
    return original.GetError();
}

// glDepthFunc with a value that is no comparison: a real GL_INVALID_ENUM,
// on every call or on the first one only.
int bad_depth_funcs_left = 0;
void APIENTRY bad_depth_func(GLenum func) {
    if (bad_depth_funcs_left != 0) {
        --bad_depth_funcs_left;
        original.DepthFunc(GL_TEXTURE_2D);
        return;
    }
    original.DepthFunc(func);
}

class DeferredFrame : public FrameFailure {
  protected:
    // draw_frame's result and what it wrote to standard error.
    std::pair<kelvo::expected<void, Stop>, std::string> frame(const LoadedScene& loaded,
                                                              bool defer) {
        ::testing::internal::CaptureStderr();
        auto drawn = draw_frame(window(), start_camera(), loaded, defer);
        return {std::move(drawn), ::testing::internal::GetCapturedStderr()};
    }
};

TEST_F(DeferredFrame, AsksForErrorsOnceAFrameAndNotDeferringAsOftenAsDrawScene) {
    const LoadedScene loaded = load(KELVO_ASSET_DIR);
    ScopedGlOverride get(gl.GetError, counting_get_error);
    counted_gets = 0;
    ASSERT_TRUE(draw_scene(window(), start_camera(), loaded).has_value());
    const int per_call = counted_gets;
    EXPECT_GT(per_call, 50);
    counted_gets = 0;
    ASSERT_TRUE(frame(loaded, false).first.has_value());
    EXPECT_EQ(counted_gets, per_call);
    counted_gets = 0;
    const auto [drawn, err] = frame(loaded, true);
    EXPECT_TRUE(drawn.has_value());
    EXPECT_EQ(err, "");
    EXPECT_EQ(counted_gets, 1);
}

TEST_F(DeferredFrame, AnErrorFoundAtTheEndStopsWhereTheFailingCallsOwnCheckWould) {
    const LoadedScene loaded = load(KELVO_ASSET_DIR);
    ScopedGlOverride depth(gl.DepthFunc, bad_depth_func);
    // What the check after every call says: the code of the first draw's
    // glDepthFunc.
    bad_depth_funcs_left = -1;
    const auto [checked, checked_err] = frame(loaded, false);
    ASSERT_FALSE(checked.has_value());
    EXPECT_EQ(checked.error().message, "1280");
    testing::clear_gl_errors();
    // Deferred: the same stop, written once, from the frame drawn again with
    // every call checked.
    ScopedGlOverride get(gl.GetError, counting_get_error);
    counted_gets = 0;
    const auto [deferred, err] = frame(loaded, true);
    bad_depth_funcs_left = 0;
    ASSERT_FALSE(deferred.has_value());
    EXPECT_EQ(deferred.error().message, checked.error().message);
    EXPECT_EQ(err, checked_err);
    EXPECT_GT(counted_gets, 2);
}

TEST_F(DeferredFrame, AnErrorThatDoesNotComeBackStillStopsWithItsCode) {
    const LoadedScene loaded = load(KELVO_ASSET_DIR);
    ScopedGlOverride depth(gl.DepthFunc, bad_depth_func);
    bad_depth_funcs_left = 1;  // the first frame only; the checked one is clean
    const auto [drawn, err] = frame(loaded, true);
    ASSERT_FALSE(drawn.has_value());
    EXPECT_EQ(drawn.error().message, "1280");
    EXPECT_EQ(err, "1280\n");
    EXPECT_EQ(gl.GetError(), static_cast<GLenum>(GL_NO_ERROR));
}

// glClearColor followed by a real GL_INVALID_ENUM (a capability that is none).
void APIENTRY bad_clear_color(GLfloat r, GLfloat g, GLfloat b, GLfloat a) {
    original.ClearColor(r, g, b, a);
    original.Enable(GL_TEXTURE_2D + 1);
}

TEST_F(DeferredFrame, AStopOfItsOwnLeavesNoErrorForTheReleases) {
    LoadedScene loaded = load(KELVO_ASSET_DIR);
    loaded.scene.nodes[loaded.light_node].transformation.reset();
    ::testing::internal::CaptureStderr();
    const auto checked = draw_scene(window(), start_camera(), loaded);
    const std::string checked_err = ::testing::internal::GetCapturedStderr();
    ASSERT_FALSE(checked.has_value());
    // The frame's first call fails too, unchecked until its end.
    ScopedGlOverride clear(gl.ClearColor, bad_clear_color);
    const auto [drawn, err] = frame(loaded, true);
    ASSERT_FALSE(drawn.has_value());
    EXPECT_EQ(drawn.error().message, checked.error().message);
    EXPECT_EQ(err, checked_err);
    EXPECT_EQ(gl.GetError(), static_cast<GLenum>(GL_NO_ERROR));
}

// --- A loop's frames whose errors a GlErrorWatch looks for now and then (the
// web's), against the real driver ------------------------------------------

// glGetSynciv as for a fence the GPU never passes; glFenceSync as a lost
// context's, which makes none.
void APIENTRY never_signaled(GLsync, GLenum, GLsizei, GLsizei* length, GLint* values) {
    if (length != nullptr) *length = 1;
    *values = GL_UNSIGNALED;
}
GLsync APIENTRY no_fence(GLenum, GLbitfield) {
    return nullptr;
}
// glGetSynciv as for a fence the GPU has passed. WebGL reports that only
// once the page's task has ended, which a test case cannot wait for; the
// browser tests (tests/targets/web/gl_errors.py) see the real one pass.
void APIENTRY signaled(GLsync, GLenum, GLsizei, GLsizei* length, GLint* values) {
    if (length != nullptr) *length = 1;
    *values = GL_SIGNALED;
}

using GlErrorWatchTest = DeferredFrame;

TEST_F(GlErrorWatchTest, LooksOnlyOnceTheGpuHasPassedItsFenceAndNoMoreOftenThanAsked) {
    GlErrorWatch watch(GlErrorWatchTiming{.every_ms = 100, .at_latest_ms = 1000});
    ScopedGlOverride get(gl.GetError, counting_get_error);
    ScopedGlOverride passed(gl.GetSynciv, signaled);
    counted_gets = 0;
    EXPECT_TRUE(watch.look(1000).has_value());  // nothing placed yet
    // The first look is due a period after the first frame, however late
    // that frame comes: no fence, no question before.
    watch.frame_drawn(1000);
    EXPECT_TRUE(watch.look(1001).has_value());
    watch.frame_drawn(1099);
    EXPECT_TRUE(watch.look(1100).has_value());
    EXPECT_EQ(counted_gets, 0);
    watch.frame_drawn(1100);
    {
        // Not passed, not overdue: every frame holds and asks nothing.
        ScopedGlOverride pending(gl.GetSynciv, never_signaled);
        EXPECT_EQ(watch.look(1104), FramePass::hold);
        EXPECT_EQ(watch.look(1105), FramePass::hold);
        EXPECT_EQ(counted_gets, 0);
    }
    EXPECT_EQ(watch.look(1110), FramePass::draw);
    EXPECT_EQ(counted_gets, 1);
    // Not due again until 100 ms after that look: no fence, no question.
    watch.frame_drawn(1150);
    EXPECT_TRUE(watch.look(1160).has_value());
    EXPECT_EQ(counted_gets, 1);
    watch.frame_drawn(1210);
    EXPECT_TRUE(watch.look(1220).has_value());
    EXPECT_EQ(counted_gets, 2);
    EXPECT_EQ(watch.looks(), 2u);
}

TEST_F(GlErrorWatchTest, FindsARealErrorOfAnEarlierFrame) {
    GlErrorWatch watch(GlErrorWatchTiming{.every_ms = 0, .at_latest_ms = 1000});
    gl.Enable(GL_TEXTURE_2D + 1);  // a capability that is none: GL_INVALID_ENUM
    watch.frame_drawn(5);
    ScopedGlOverride passed(gl.GetSynciv, signaled);
    const auto looked = watch.look(6);
    ASSERT_FALSE(looked.has_value());
    EXPECT_EQ(looked.error().code, static_cast<GLenum>(GL_INVALID_ENUM));
    EXPECT_EQ(gl.GetError(), static_cast<GLenum>(GL_NO_ERROR));
}

// glGetSynciv as for a fence the GPU passes at the given poll (counting
// from 1; 0: never).
int polls_to_pass = 0;
int polls = 0;
void APIENTRY signaled_at_poll(GLsync, GLenum, GLsizei, GLsizei* length, GLint* values) {
    if (length != nullptr) *length = 1;
    ++polls;
    *values = polls_to_pass != 0 && polls >= polls_to_pass ? GL_SIGNALED : GL_UNSIGNALED;
}

TEST_F(GlErrorWatchTest, EveryFrameHoldsUntilTheFencePassesOrIsOverdueAndWithoutOneNone) {
    struct Case {
        const char* name;
        bool fence_made;
        int polls_to_pass;  // 0: never
        int looking_frame;  // the first frame, 17 ms apart from the fence on
    };
    // Looked past 300 ms after the fence placed at 1000: the frame at 1306.
    const std::array<Case, 4> cases = {{
        {"the GPU keeps up", true, 1, 1},
        {"the GPU two frames behind", true, 3, 3},
        {"a fence that never passes", true, 0, 18},
        {"no fence made (a lost context)", false, 0, 1},
    }};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScopedGlOverride status(gl.GetSynciv, signaled_at_poll);
        ScopedGlOverride fence(gl.FenceSync, c.fence_made ? original.FenceSync : no_fence);
        ScopedGlOverride get(gl.GetError, counting_get_error);
        polls_to_pass = c.polls_to_pass;
        polls = 0;
        counted_gets = 0;
        GlErrorWatch watch(GlErrorWatchTiming{.every_ms = 0, .at_latest_ms = 300});
        watch.frame_drawn(1000);
        for (int frame = 1; frame < c.looking_frame; ++frame) {
            const std::uint64_t now = 1000 + 17 * static_cast<std::uint64_t>(frame);
            EXPECT_EQ(watch.look(now), FramePass::hold) << "frame " << frame;
        }
        EXPECT_EQ(counted_gets, 0);
        EXPECT_EQ(watch.look(1000 + 17 * static_cast<std::uint64_t>(c.looking_frame)),
                  FramePass::draw);
        EXPECT_EQ(counted_gets, 1);
        EXPECT_EQ(polls, c.fence_made ? std::min(c.looking_frame, 17) : 0);
        // Looked: the frames draw on, asking nothing, until the next fence.
        EXPECT_EQ(watch.look(2000), FramePass::draw);
        EXPECT_EQ(counted_gets, 1);
    }
}

TEST_F(GlErrorWatchTest, WatchedFramesAskNothingUntilALookIsDue) {
    const LoadedScene loaded = load(KELVO_ASSET_DIR);
    // Not due within this test's run: the watch counts from the first frame.
    GlErrorWatch watch(GlErrorWatchTiming{.every_ms = 1'000'000'000, .at_latest_ms = 0});
    ViewportTracker viewport;
    ScopedGlOverride get(gl.GetError, counting_get_error);
    counted_gets = 0;
    for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(draw_frame(window(), start_camera(), loaded, watch, viewport).has_value());
    }
    EXPECT_EQ(counted_gets, 0);
}

TEST_F(GlErrorWatchTest, FramesHoldUntilTheFencePassesSoThatTheLookFollowsItWithNothingDrawn) {
    const LoadedScene loaded = load(KELVO_ASSET_DIR);
    GlErrorWatch watch(GlErrorWatchTiming{.every_ms = 0, .at_latest_ms = 1'000'000'000});
    ViewportTracker viewport;
    ScopedGlOverride status(gl.GetSynciv, signaled_at_poll);
    polls_to_pass = 4;
    polls = 0;
    std::vector<std::size_t> draws;
    {
        testing::LogEveryCall logging;
        for (int i = 0; i < 5; ++i) {
            Recording recording;
            ASSERT_TRUE(draw_frame(window(), start_camera(), loaded, watch, viewport).has_value());
            draws.push_back(recording.log.draws.size());
        }
    }
    // The first places the fence; the three the GPU is behind hold; the
    // one that finds it passed looks, then draws (and places the next).
    EXPECT_GT(draws[0], 0u);
    EXPECT_EQ(draws[1], 0u);
    EXPECT_EQ(draws[2], 0u);
    EXPECT_EQ(draws[3], 0u);
    EXPECT_EQ(draws[4], draws[0]);
    EXPECT_EQ(watch.looks(), 1u);
    // From the fence to the question, only its polls: nothing submitted
    // that the question would wait for.
    const auto& calls = testing::gl_calls;
    const auto fenced = std::find(calls.begin(), calls.end(), "glFenceSync");
    ASSERT_NE(fenced, calls.end());
    const auto asked = std::find(fenced, calls.end(), "glGetError");
    ASSERT_NE(asked, calls.end());
    EXPECT_EQ(std::vector(fenced + 1, asked), std::vector<std::string_view>(4, "glGetSynciv"));
    EXPECT_EQ(std::count(asked, calls.end(), "glDrawArrays"),
              static_cast<std::ptrdiff_t>(draws[0]));
}

TEST_F(GlErrorWatchTest, AnErrorStopsTheNextLookingFrameAsTheFailingCallsOwnCheckWould) {
    const LoadedScene loaded = load(KELVO_ASSET_DIR);
    ScopedGlOverride depth(gl.DepthFunc, bad_depth_func);
    bad_depth_funcs_left = -1;
    const auto [checked, checked_err] = frame(loaded, false);
    ASSERT_FALSE(checked.has_value());
    testing::clear_gl_errors();
    // A look at every frame's start: the first frame's errors go unseen
    // until the second frame, which is drawn checked and stops as above.
    for (const int left : {-1, 1}) {
        SCOPED_TRACE(left == -1 ? "the error comes back" : "the error does not come back");
        GlErrorWatch watch(GlErrorWatchTiming{.every_ms = 0, .at_latest_ms = 0});
        ViewportTracker viewport;
        bad_depth_funcs_left = left;
        ::testing::internal::CaptureStderr();
        const auto first = draw_frame(window(), start_camera(), loaded, watch, viewport);
        const auto second = draw_frame(window(), start_camera(), loaded, watch, viewport);
        const std::string err = ::testing::internal::GetCapturedStderr();
        bad_depth_funcs_left = 0;
        EXPECT_TRUE(first.has_value());
        ASSERT_FALSE(second.has_value());
        EXPECT_EQ(second.error().message, checked.error().message);
        EXPECT_EQ(err, checked_err);
        EXPECT_EQ(gl.GetError(), static_cast<GLenum>(GL_NO_ERROR));
    }
}

using FrameDeath = FrameFailure;

void APIENTRY failing_delete_buffers(GLsizei n, const GLuint* names) {
    original.DeleteBuffers(n, names);
    inject(GL_INVALID_VALUE, 0);
}

TEST_F(FrameDeath, AFailedBufferReleaseStopsWithItsMessage) {
    KELVO_EXPECT_EXIT(
        {
            const LoadedScene loaded = load(KELVO_ASSET_DIR);
            original = gl;
            gl.GetError = scripted_get_error;
            gl.DeleteBuffers = failing_delete_buffers;
            (void)draw_scene(window(), start_camera(), loaded);
        },
        ::testing::ExitedWithCode(1), "VBO DeleteBuffers returned: GL_INVALID_VALUE");
}

TEST_F(FrameDeath, ALightNodeIndexThatNamesNoNodeStops) {
    KELVO_EXPECT_DEATH(
        {
            LoadedScene loaded = load(KELVO_ASSET_DIR);
            loaded.light_node = 9;
            (void)draw_scene(window(), start_camera(), loaded);
        },
        "index out of bounds: the len is 3 but the index is 9");
}

}  // namespace
}  // namespace kelvo
