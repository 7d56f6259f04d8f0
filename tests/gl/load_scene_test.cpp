/*
 * Runs load_scene on the real assets and on deliberately spoiled copies, then checks the returned
 * scene, the printed text and the GL objects made and deleted. The fixture swaps six creation and
 * deletion entries of the gl table for functions that log each name and forward to the driver.
 * captured_load performs a load with both output streams captured, and the tests compare its
 * result with the logs, which are globals and so outlive the result. Two orders matter: the saved
 * driver pointers must be set before a recorded call is made, and the logs must be cleared after
 * any preparation that itself builds GL objects.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <glm/glm.hpp>
#include <ostream>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "base/expected.hpp"
#include "base/files.hpp"
#include "base/stop.hpp"
#include "gl/gl_api.hpp"
#include "gl/shader.hpp"
#include "gl_test.hpp"
#include "image_encode.hpp"
#include "os_text.hpp"
#include "temp_folder.hpp"
#include "utf8_path.hpp"
#include "world/image_decode.hpp"
#include "world/kelvoscene.hpp"

namespace kelvo {
namespace {

namespace fs = std::filesystem;
using testing::ScopedGlOverride;

const std::string asset_dir = KELVO_ASSET_DIR;

// ---- Recording stand-ins for creation and deletion; each forwards to the driver.

PFNGLGENTEXTURESPROC real_gen_textures = nullptr;
// The recorders are plain functions with GL signatures and cannot carry state, so the driver's
// entry points sit in globals. They are null until SetUp fills them; a recorder called earlier
// would jump through null.
PFNGLDELETETEXTURESPROC real_delete_textures = nullptr;
PFNGLCREATEPROGRAMPROC real_create_program = nullptr;
PFNGLDELETEPROGRAMPROC real_delete_program = nullptr;
PFNGLCREATESHADERPROC real_create_shader = nullptr;
PFNGLDELETESHADERPROC real_delete_shader = nullptr;

// Names in order of creation or deletion, kept until clear_records(). Deleted textures have no
// list of their own here and appear only in objects_deleted.
std::vector<GLuint> textures_made;
std::vector<GLuint> programs_made;
std::vector<GLuint> programs_deleted;
std::vector<GLuint> shaders_made;
std::vector<GLuint> shaders_deleted;

// Textures and programs in one log each, to see the order across both kinds.
struct GlObject {
    // GL numbers textures and programs separately, so texture 1 and program 1 can exist together;
    // a name alone would not identify the object.
    enum Kind { texture, program } kind;
    GLuint name;
    // Lets whole vectors of GlObject be compared, order included, by a single EXPECT_EQ.
    friend bool operator==(const GlObject&, const GlObject&) = default;
};
// GoogleTest finds this by argument-dependent lookup, so it must stay in GlObject's namespace. A
// failed comparison then shows "texture 3" instead of raw bytes.
void PrintTo(const GlObject& o, std::ostream* os) {
    *os << (o.kind == GlObject::texture ? "texture " : "program ") << o.name;
}
std::vector<GlObject> objects_made;
std::vector<GlObject> objects_deleted;

// The driver must run first, because names holds nothing useful until it has written the n new
// names there.
void APIENTRY recording_gen_textures(GLsizei n, GLuint* names) {
    real_gen_textures(n, names);
    textures_made.insert(textures_made.end(), names, names + n);
    for (GLsizei i = 0; i < n; ++i) objects_made.push_back({GlObject::texture, names[i]});
}
// One call may delete several names; each becomes its own entry, in array order, so the log does
// not depend on how deletions are grouped into calls.
void APIENTRY recording_delete_textures(GLsizei n, const GLuint* names) {
    for (GLsizei i = 0; i < n; ++i) objects_deleted.push_back({GlObject::texture, names[i]});
    real_delete_textures(n, names);
}
// The name is known only once the driver returns. A 0 from a failed creation would be logged like
// any other name.
GLuint APIENTRY recording_create_program() {
    const GLuint name = real_create_program();
    programs_made.push_back(name);
    objects_made.push_back({GlObject::program, name});
    return name;
}
// Logs the request, not its effect: GL only flags a program that is still current and deletes it
// later. That is why tests also ask gl.IsProgram.
void APIENTRY recording_delete_program(GLuint name) {
    programs_deleted.push_back(name);
    objects_deleted.push_back({GlObject::program, name});
    real_delete_program(name);
}
// Shaders stay out of objects_made, so the order checks there concern textures and programs only.
GLuint APIENTRY recording_create_shader(GLenum stage) {
    const GLuint name = real_create_shader(stage);
    shaders_made.push_back(name);
    return name;
}
// GL keeps a deleted shader alive while it is attached to a program, so the tests look for this
// call and do not query the shader itself.
void APIENTRY recording_delete_shader(GLuint name) {
    shaders_deleted.push_back(name);
    real_delete_shader(name);
}

// The five name lists share a type and can be cleared through one list of pointers; the two
// GlObject logs have another type and follow separately.
void clear_records() {
    for (auto* list :
         {&textures_made, &programs_made, &programs_deleted, &shaders_made, &shaders_deleted}) {
        list->clear();
    }
    objects_made.clear();
    objects_deleted.clear();
}

// Tells whether a name occurs at least once, not how often; double deletions show up only where
// objects_deleted is compared as a whole.
bool contains(const std::vector<GLuint>& list, GLuint name) {
    return std::find(list.begin(), list.end(), name) != list.end();
}

// An ASSERT cannot be used in a function that returns a value, so a failed read is recorded with
// ADD_FAILURE and gives an empty string. The caller goes on running and has to check for the
// failure.
std::string read_text(const fs::path& path) {
    const auto bytes = read_file_to_bytes(test::utf8_of(path));
    if (!bytes) {
        ADD_FAILURE() << path << ": " << bytes.error().message;
        return {};
    }
    return {bytes->begin(), bytes->end()};
}

// Binary mode keeps "\n" as one byte on every platform, so the file holds exactly the given text.
// The ASSERT leaves only this function; SceneFailureTest checks HasFailure() afterwards for that
// reason.
void write_text(const fs::path& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary);
    out << text;
    ASSERT_TRUE(out.good()) << path;
}

// Owns the loaded scene, so the GL objects of a successful load live as long as this value does.
// Tests that inspect textures or programs must do so before it goes out of scope.
struct Captured {
    kelvo::expected<LoadedScene, Stop> result;
    std::string out;
    std::string err;
};

// Both streams captured; stop() writes to the stderr descriptor directly.
Captured captured_load(const std::string& folder, const StepPlan& plan = startup_step_plan()) {
    ::testing::internal::CaptureStdout();
    ::testing::internal::CaptureStderr();
    // Nothing but the load runs between the start of the capture and the flushes, so the captured
    // text is the load's own output.
    auto result = load_scene(folder, plan);
    // Flushed while the streams are still redirected, so that text waiting in the stdio buffers
    // ends up in the captures.
    std::fflush(stdout);
    std::fflush(stderr);
    std::string err = ::testing::internal::GetCapturedStderr();
    std::string out = ::testing::internal::GetCapturedStdout();
    return {std::move(result), std::move(out), std::move(err)};
}

// A query that GL rejects leaves the variable untouched, so the starting -1 stays visible and
// cannot pass for 0, "nothing bound".
GLint get_integer(GLenum pname) {
    GLint value = -1;
    gl.GetIntegerv(pname, &value);
    return value;
}

// Gives -1 for a name that is not an active uniform, which includes one that is declared but
// optimised away. 0 is a valid location, hence the EXPECT_GE(..., 0) checks.
GLint uniform_location(const Program& program, const char* name) {
    return gl.GetUniformLocation(program.name(), name);
}

// The overrides are members, so they are in place before SetUp reads original() from them. A
// test's local variables are destroyed before TearDown, which lets its error check cover the
// release of the scene as well.
class LoadSceneTest : public ::testing::Test {
  protected:
    // The driver pointers come first, as the recorders depend on them. Logs and GL errors are then
    // emptied so that nothing from an earlier test counts against this one.
    void SetUp() override {
        real_gen_textures = gen_textures_.original();
        real_delete_textures = delete_textures_.original();
        real_create_program = create_program_.original();
        real_delete_program = delete_program_.original();
        real_create_shader = create_shader_.original();
        real_delete_shader = delete_shader_.original();
        clear_records();
        testing::clear_gl_errors();
    }
    // GetError reports one pending error; the clearing after it removes others that may remain, so
    // they are not blamed on the next test.
    void TearDown() override {
        EXPECT_EQ(gl.GetError(), static_cast<GLenum>(GL_NO_ERROR));
        testing::clear_gl_errors();
    }

    // Only calls made through the gl table are recorded; a direct call to the driver would bypass
    // the logs.
    ScopedGlOverride<PFNGLGENTEXTURESPROC> gen_textures_{gl.GenTextures, &recording_gen_textures};
    ScopedGlOverride<PFNGLDELETETEXTURESPROC> delete_textures_{gl.DeleteTextures,
                                                               &recording_delete_textures};
    ScopedGlOverride<PFNGLCREATEPROGRAMPROC> create_program_{gl.CreateProgram,
                                                             &recording_create_program};
    ScopedGlOverride<PFNGLDELETEPROGRAMPROC> delete_program_{gl.DeleteProgram,
                                                             &recording_delete_program};
    ScopedGlOverride<PFNGLCREATESHADERPROC> create_shader_{gl.CreateShader,
                                                           &recording_create_shader};
    ScopedGlOverride<PFNGLDELETESHADERPROC> delete_shader_{gl.DeleteShader,
                                                           &recording_delete_shader};
};

// ---- The real assets.

TEST_F(LoadSceneTest, PrintsExactlyTheThreeStartUpLines) {
    const Captured c = captured_load(asset_dir);
    ASSERT_TRUE(c.result.has_value()) << c.result.error().message;
    // The complete text of both streams is compared, so one extra line or a missing final newline
    // fails the test.
    EXPECT_EQ(c.out, "looking for: " + test::joined(asset_dir, "kelvo-trixel.png") +
                         "\nfound it\nFound 3 shaders\n");
    EXPECT_EQ(c.err, "");
}

TEST_F(LoadSceneTest, BuildsRootWithMapAndLightNodes) {
    const Captured c = captured_load(asset_dir);
    ASSERT_TRUE(c.result.has_value()) << c.result.error().message;
    const auto& scene = c.result->scene;
    // The positions are part of the expectation: 0 is the root, 1 the map, 2 the light, and later
    // tests index nodes with these numbers. ASSERT, since the lines below would read out of range
    // on a shorter list.
    ASSERT_EQ(scene.nodes.size(), 3u);
    // Index 0 is a real node, so the comparison is with a filled optional; an empty one, meaning
    // no root, does not equal it.
    EXPECT_EQ(scene.root, std::optional<std::size_t>(0));
    EXPECT_EQ(c.result->light_node, 2u);

    const auto& root = scene.nodes[0];
    EXPECT_EQ(root.parent, std::nullopt);
    EXPECT_EQ(root.children, (std::vector<std::size_t>{1, 2}));
    EXPECT_FALSE(root.data.has_value());
    EXPECT_FALSE(root.transformation.has_value());
    for (std::size_t i : {1u, 2u}) {
        SCOPED_TRACE(i);
        EXPECT_EQ(scene.nodes[i].parent, std::optional<std::size_t>(0));
        EXPECT_TRUE(scene.nodes[i].children.empty());
        EXPECT_TRUE(scene.nodes[i].data.has_value());
    }
    EXPECT_FALSE(scene.nodes[1].transformation.has_value());
    EXPECT_TRUE(scene.nodes[2].transformation.has_value());
}

TEST_F(LoadSceneTest, LightNodeIsPlacedAtItsTranslationWithScaleOneFifth) {
    const Captured c = captured_load(asset_dir);
    ASSERT_TRUE(c.result.has_value()) << c.result.error().message;
    // at() throws on a bad light_node instead of reading past the end of the nodes.
    const auto& node = c.result->scene.nodes.at(c.result->light_node);
    ASSERT_TRUE(node.transformation.has_value());
    const scene::Transformation& t = *node.transformation;
    // Exact: the literals are stored, nothing is computed from them.
    EXPECT_EQ(t.translation, glm::vec3(1.2f, 1.0f, -4.5f));
    EXPECT_EQ(t.scale, 0.2f);
    EXPECT_EQ(t.rotation, glm::mat3(1.0f));

    const glm::mat4 m = t.as_matrix4();
    // glm takes the values column by column, so each line here is a column and the translation is
    // the last one: expected[3][0] is 1.2, expected[3][2] is -4.5.
    const glm::mat4 expected(0.2f, 0.0f, 0.0f, 0.0f,  //
                             0.0f, 0.2f, 0.0f, 0.0f,  //
                             0.0f, 0.0f, 0.2f, 0.0f,  //
                             1.2f, 1.0f, -4.5f, 1.0f);
    for (int col = 0; col < 4; ++col) {
        for (int row = 0; row < 4; ++row) {
            // Products with the identity rotation are exact; FLOAT_EQ only
            // allows for the order in which the terms are summed.
            EXPECT_FLOAT_EQ(m[col][row], expected[col][row]) << "column " << col << " row " << row;
        }
    }
}

TEST_F(LoadSceneTest, MapRecordHas378VerticesInThePlaneZMinus3) {
    const Captured c = captured_load(asset_dir);
    ASSERT_TRUE(c.result.has_value()) << c.result.error().message;
    const RenderData& map = *c.result->scene.nodes[1].data;
    // 378 is 21 hexes of 18 vertices each, that is six triangles per hex.
    ASSERT_EQ(map.vertices.size(), 378u);
    std::set<std::pair<float, float>> centres;
    for (std::size_t i = 0; i < map.vertices.size(); ++i) {
        SCOPED_TRACE(i);
        const Vertex& v = map.vertices[i];
        EXPECT_EQ(v.position[2], -3.0f);
        EXPECT_EQ(v.tex_coords[0], 0.0f);
        EXPECT_EQ(v.tex_coords[1], 0.0f);
        EXPECT_EQ(v.normal[0], 0.0f);
        EXPECT_EQ(v.normal[1], 1.0f);
        EXPECT_EQ(v.normal[2], 0.0f);
        // Picks vertices 0, 18, 36 and so on up to 360, which makes 21 centres. The set drops
        // equal pairs, so two hexes in the same place would leave fewer than 21.
        if (i % 18 == 0) centres.insert({v.position[0], v.position[1]});
    }
    // Each hex's 18 vertices start with its centre; 21 different hexes.
    EXPECT_EQ(centres.size(), 21u);
}

TEST_F(LoadSceneTest, LightCubeIsTheCubeTableWithFaceNormals) {
    const Captured c = captured_load(asset_dir);
    ASSERT_TRUE(c.result.has_value()) << c.result.error().message;
    const RenderData& light = *c.result->scene.nodes[2].data;
    ASSERT_EQ(light.vertices.size(), 36u);
    // std::equal reads as many table entries as light.vertices has, so the size check above also
    // limits how far it goes into CUBE_VERTICES.
    EXPECT_TRUE(std::equal(light.vertices.begin(), light.vertices.end(), CUBE_VERTICES.begin()));

    // Written out by hand, because the comparison with the table would still pass if the table
    // itself were changed.
    const Vertex first{{-0.5f, -0.5f, -0.5f}, {0.0f, 0.0f}, {0.0f, 0.0f, -1.0f}};
    EXPECT_TRUE(light.vertices[0] == first);
    // Faces back, front, left, right, bottom, top: six vertices each on the
    // plane at 0.5 along the face's normal.
    const std::array<glm::vec3, 6> normals = {{
        {0, 0, -1},
        {0, 0, 1},
        {-1, 0, 0},
        {1, 0, 0},
        {0, -1, 0},
        {0, 1, 0},
    }};
    for (std::size_t i = 0; i < light.vertices.size(); ++i) {
        SCOPED_TRACE(i);
        const Vertex& v = light.vertices[i];
        // Six vertices per face: vertex 13 gives 13 / 6 = 2, the left face with normal (-1, 0, 0).
        const glm::vec3 n = normals[i / 6];
        EXPECT_EQ(glm::vec3(v.normal[0], v.normal[1], v.normal[2]), n);
        // With an axis-aligned normal only one coordinate counts. On the left face x = -0.5 gives
        // -0.5 * -1 = 0.5; the other products are zero, so exact comparison holds.
        EXPECT_EQ(glm::dot(glm::vec3(v.position[0], v.position[1], v.position[2]), n), 0.5f);
    }
}

TEST_F(LoadSceneTest, SkyBoxHas36CornersOfTheEdge2Cube) {
    const Captured c = captured_load(asset_dir);
    ASSERT_TRUE(c.result.has_value()) << c.result.error().message;
    const SkyBox& sky = c.result->sky_box;
    ASSERT_EQ(sky.vertices.size(), 36u);
    EXPECT_TRUE(std::equal(sky.vertices.begin(), sky.vertices.end(), SKYBOX_VERTICES.begin()));
    // Triangle pairs cover -z, -x, +x, +z, +y, -y: (axis, sign) per pair.
    const std::array<std::pair<std::size_t, float>, 6> faces = {{
        {2, -1.0f},
        {0, -1.0f},
        {0, 1.0f},
        {2, 1.0f},
        {1, 1.0f},
        {1, -1.0f},
    }};
    for (std::size_t i = 0; i < sky.vertices.size(); ++i) {
        SCOPED_TRACE(i);
        // Coordinates of 1 or -1 alone make every vertex a corner of the cube; the face check
        // below then places it on the right side.
        for (float coordinate : sky.vertices[i].position) {
            EXPECT_TRUE(coordinate == 1.0f || coordinate == -1.0f) << coordinate;
        }
        // Vertex 20, for example, gives 20 / 6 = 3, the pair {2, 1.0f}, so its z must be 1.
        const auto [axis, sign] = faces[i / 6];
        EXPECT_EQ(sky.vertices[i].position[axis], sign);
    }
}

TEST_F(LoadSceneTest, RecordsHoldTheRightReferenceCounts) {
    const Captured c = captured_load(asset_dir);
    ASSERT_TRUE(c.result.has_value()) << c.result.error().message;
    const RenderData& map = *c.result->scene.nodes[1].data;
    const RenderData& light = *c.result->scene.nodes[2].data;
    const SkyBox& sky = c.result->sky_box;

    EXPECT_EQ(map.texture.name(), light.texture.name());
    // The references above do not add to the count, so the 2 are the map's and the light's handles
    // to one shared texture.
    EXPECT_EQ(map.texture.use_count(), 2u);
    EXPECT_EQ(map.texture.target(), static_cast<GLenum>(GL_TEXTURE_2D));
    EXPECT_EQ(sky.texture.use_count(), 1u);
    EXPECT_EQ(sky.texture.target(), static_cast<GLenum>(GL_TEXTURE_CUBE_MAP));
    EXPECT_NE(sky.texture.name(), map.texture.name());
    // GL calls a generated name a texture only after its first bind, so this also shows that the
    // name was put to use.
    EXPECT_TRUE(gl.IsTexture(map.texture.name()));
    EXPECT_TRUE(gl.IsTexture(sky.texture.name()));
    // Counts creations, not survivors: a spare texture made and dropped during the load would fail
    // here.
    EXPECT_EQ(textures_made.size(), 2u);

    for (const Program* p : {&map.program, &light.program, &sky.program}) {
        EXPECT_EQ(p->use_count(), 1u);
        EXPECT_TRUE(gl.IsProgram(p->name()));
    }
    // The set drops duplicates, so three entries mean three different programs.
    const std::set<GLuint> names = {map.program.name(), light.program.name(), sky.program.name()};
    EXPECT_EQ(names.size(), 3u);
    EXPECT_EQ(programs_made.size(), 3u);
}

TEST_F(LoadSceneTest, EachRecordHasItsOwnProgram) {
    const Captured c = captured_load(asset_dir);
    ASSERT_TRUE(c.result.has_value()) << c.result.error().message;
    const RenderData& map = *c.result->scene.nodes[1].data;
    const RenderData& light = *c.result->scene.nodes[2].data;
    const SkyBox& sky = c.result->sky_box;
    // Uniforms only one of the three sources declares.
    EXPECT_GE(uniform_location(map.program, "object_color"), 0);
    EXPECT_GE(uniform_location(map.program, "tex"), 0);
    EXPECT_EQ(uniform_location(light.program, "object_color"), -1);
    EXPECT_GE(uniform_location(light.program, "light_color"), 0);
    EXPECT_GE(uniform_location(sky.program, "skybox"), 0);
    EXPECT_EQ(uniform_location(sky.program, "object_color"), -1);
}

TEST_F(LoadSceneTest, LeavesNoTextureBound) {
    const Captured c = captured_load(asset_dir);
    ASSERT_TRUE(c.result.has_value()) << c.result.error().message;
    // GL answers this for the active texture unit only.
    EXPECT_EQ(get_integer(GL_TEXTURE_BINDING_2D), 0);
    EXPECT_EQ(get_integer(GL_TEXTURE_BINDING_CUBE_MAP), 0);
}

TEST_F(LoadSceneTest, DroppingTheResultReleasesEveryGlObject) {
    {
        // The inner block ends the scene's life, while the logs keep the names for the checks
        // below.
        const Captured c = captured_load(asset_dir);
        ASSERT_TRUE(c.result.has_value()) << c.result.error().message;
    }
    ASSERT_EQ(textures_made.size(), 2u);
    for (GLuint name : textures_made) EXPECT_FALSE(gl.IsTexture(name)) << name;
    ASSERT_EQ(programs_made.size(), 3u);
    for (GLuint name : programs_made) {
        EXPECT_TRUE(contains(programs_deleted, name)) << name;
        EXPECT_FALSE(gl.IsProgram(name)) << name;
    }
    // Three programs with a vertex and a fragment shader each.
    ASSERT_EQ(shaders_made.size(), 6u);
    for (GLuint name : shaders_made) EXPECT_TRUE(contains(shaders_deleted, name)) << name;
}

// A cube-map upload the driver refuses, once the cube map exists: the call is
// repeated with level -1, which leaves a real GL_INVALID_VALUE.
PFNGLTEXIMAGE2DPROC real_tex_image_2d = nullptr;
// The proper upload goes first and takes effect. GL ignores the rejected repeat apart from setting
// the error flag, so the caller sees a face that was stored and an error that must still stop the
// load.
void APIENTRY refusing_last_face(GLenum target, GLint level, GLint internal, GLsizei width,
                                 GLsizei height, GLint border, GLenum format, GLenum type,
                                 const void* pixels) {
    real_tex_image_2d(target, level, internal, width, height, border, format, type, pixels);
    if (target == GL_TEXTURE_CUBE_MAP_NEGATIVE_Z) {
        real_tex_image_2d(target, -1, internal, width, height, border, format, type, pixels);
    }
}

TEST_F(LoadSceneTest, ACubeMapRefusedByTheDriverGoesBeforeThe2DTexture) {
    // Declared before the load's result, so it is destroyed after it. real_tex_image_2d must be
    // set before the load, since the replacement calls through it.
    ScopedGlOverride<PFNGLTEXIMAGE2DPROC> tex_image(gl.TexImage2D, &refusing_last_face);
    real_tex_image_2d = tex_image.original();
    // Each face's upload a step of its own, checked call by call.
    const Captured c = captured_load(asset_dir, StepPlan{});
    ASSERT_FALSE(c.result.has_value());
    // 1281 is the decimal value of GL_INVALID_VALUE, 0x0501.
    EXPECT_EQ(c.result.error().message, "1281");
    ASSERT_EQ(textures_made.size(), 2u);
    // Both textures come before the first program, so a refused face leaves no program to undo.
    EXPECT_TRUE(programs_made.empty());
    // textures_made[0] is the 2D texture and [1] the cube map. The failed load has already undone
    // its work, so the log is complete although c still exists.
    const std::vector<GlObject> newest_first = {{GlObject::texture, textures_made[1]},
                                                {GlObject::texture, textures_made[0]}};
    EXPECT_EQ(objects_deleted, newest_first);
}

// glLinkProgram followed by a real GL_INVALID_ENUM (a depth function that is
// none): on every call, or on the first ones only.
PFNGLLINKPROGRAMPROC real_link_program = nullptr;
PFNGLDEPTHFUNCPROC real_depth_func = nullptr;
int refused_links_left = 0;  // -1: every one
// The real link runs first, so the program itself is fine and only the error flag is set. With the
// counter at 1, the first call raises the error and leaves 0, and later calls return early; -1
// matches neither test and stays. The rejected depth function changes no state.
void APIENTRY refusing_link(GLuint program) {
    real_link_program(program);
    if (refused_links_left == 0) return;
    if (refused_links_left > 0) --refused_links_left;
    real_depth_func(GL_TEXTURE_2D);
}

// A program's step, its checks deferred to its end, is done again with every
// call checked when that check finds an error: the stop names the failing
// call (the link's check names the error) as the checked load's does; an
// error the second run does not make again stops with its code.
TEST_F(LoadSceneTest, AProgramStepsErrorStopsAsTheCheckedLoadStops) {
    ScopedGlOverride<PFNGLLINKPROGRAMPROC> link(gl.LinkProgram, &refusing_link);
    real_link_program = link.original();
    // Nothing overrides this entry, so it is taken straight from the table.
    real_depth_func = gl.DepthFunc;
    constexpr StepPlan deferred{.defer_gl_checks = true, .decode_rows = 256, .upload_rows = 512};
    refused_links_left = -1;
    const Captured checked = captured_load(asset_dir, StepPlan{});
    const Captured redone = captured_load(asset_dir, deferred);
    // The single refusal is used up by the deferred run. The repeat with checked calls then links
    // without an error, so no call can be named and the stop shows the code found first.
    refused_links_left = 1;
    const Captured once = captured_load(asset_dir, deferred);
    // Reset before the ASSERTs, which may leave the test early, so that the global does not carry
    // a count further.
    refused_links_left = 0;
    ASSERT_FALSE(checked.result.has_value());
    ASSERT_FALSE(redone.result.has_value());
    ASSERT_FALSE(once.result.has_value());
    // The quotation marks belong to the message. GL_INVALID_ENUM is 0x0500, which is the 1280
    // expected below.
    EXPECT_EQ(checked.result.error().message, "\"GL_INVALID_ENUM\"");
    EXPECT_EQ(redone.result.error().message, checked.result.error().message);
    EXPECT_EQ(redone.err, checked.err);
    EXPECT_EQ(once.result.error().message, "\"1280\"");
    EXPECT_EQ(once.err, "\"1280\"\n");
    // The logs were not cleared between the loads, so these loops cover all three, and each must
    // have released its objects on stopping.
    for (GLuint name : programs_made) EXPECT_TRUE(contains(programs_deleted, name)) << name;
    for (GLuint name : shaders_made) EXPECT_TRUE(contains(shaders_deleted, name)) << name;
    for (GLuint name : textures_made) EXPECT_FALSE(gl.IsTexture(name)) << name;
}

// ---- Failures, on a copy of the assets.

// The compile or link text for these sources, as the builder gives it.
std::string builder_text(const std::string& vertex, const std::string& fragment) {
    // Log wording differs between drivers, so the expected text is obtained by building the same
    // sources here. Sources that build after all record a failure and give an empty string, which
    // the caller rejects.
    auto built = Program::create(vertex, fragment);
    if (built) {
        ADD_FAILURE() << "the broken sources build";
        return {};
    }
    return built.error();
}

// One row per kind of damage. spoil is a plain function pointer, so the lambdas in the table must
// not capture anything.
struct SceneFailure {
    // Becomes part of the test's name, so it must be unique and consist of letters, digits and
    // underscores.
    const char* name;
    // Breaks the copied folder and returns the message the stop must show.
    std::string (*spoil)(const fs::path& dir);
    bool found_it;          // "found it" was printed before the stop
    // A program counts once its object exists. Sources that fail to compile do not reach that
    // point, so a syntax error in cubemap.fs gives 2, while its link error gives 3.
    std::size_t programs;   // programs created before the stop
    // In the table this is 0 when the PNG fails, 1 when a cube face does and 2 once the shaders
    // are being built.
    std::size_t textures;   // textures created before the stop
    const char* must_hold;  // text the message contains, if not predicted exactly
};

void PrintTo(const SceneFailure& f, std::ostream* os) {
    *os << f.name;
}

std::string missing(const fs::path& dir, const char* name) {
    fs::remove(dir / name);
    return test::utf8_of(dir / name) + ": " + test::missing_file_text();
}

std::string broken_fragment(const fs::path& dir, const char* vertex, const char* fragment) {
    const std::string bad =
        "#version 330 core\nout vec4 frag_color;\nvoid main() { frag_color = ; }\n";
    // The broken file must be written before the load, and the text built from the same pair of
    // sources that the load will read from this folder.
    write_text(dir / fragment, bad);
    return kelvo::quoted(builder_text(read_text(dir / vertex), bad));
}

// The table keeps only c_str() pointers, so the string needs a name and a lifetime of its own. It
// must be defined above the table, because both are initialised in order of definition.
const std::string missing_text = test::missing_file_text();

const SceneFailure failures[] = {
    {"missing_png", [](const fs::path& d) { return missing(d, "kelvo-trixel.png"); }, false, 0, 0,
     missing_text.c_str()},
    {"corrupt_png",
     [](const fs::path& d) {
         // Filler that is no PNG. The expected text is the decoder's own error for exactly these
         // bytes.
         const std::string junk(64, 'x');
         write_text(d / "kelvo-trixel.png", junk);
         const std::vector<std::uint8_t> bytes(junk.begin(), junk.end());
         return decode_png(bytes).error();
     },
     false, 0, 0, ""},
    {"missing_bottom_face", [](const fs::path& d) { return missing(d, "bottom.jpg"); }, true, 0, 1,
     missing_text.c_str()},
    {"corrupt_back_face",
     [](const fs::path& d) {
         const std::string junk(64, 'y');
         write_text(d / "back.jpg", junk);
         const std::vector<std::uint8_t> bytes(junk.begin(), junk.end());
         return decode_jpeg(bytes).error();
     },
     true, 0, 1, ""},
    {"small_left_face",
     [](const fs::path& d) {
         // 768 bytes: 16 by 16 pixels with three channels each. The result is a valid JPEG, so the
         // decoder accepts it and the stop has to come from a later check.
         const std::vector<std::uint8_t> rgb(16 * 16 * 3, 128);
         const auto jpeg = tools::encode_jpeg(16, 16, rgb, 90);
         // The empty string makes the test fail at its check of the expected text.
         if (!jpeg) return std::string();
         write_text(d / "left.jpg", std::string(jpeg->begin(), jpeg->end()));
         return std::string("1282");
     },
     true, 0, 1, "1282"},
    {"missing_container_vs", [](const fs::path& d) { return missing(d, "container.vs"); }, true, 0,
     2, missing_text.c_str()},
    {"missing_light_fs", [](const fs::path& d) { return missing(d, "light.fs"); }, true, 1, 2,
     missing_text.c_str()},
    {"missing_cubemap_fs", [](const fs::path& d) { return missing(d, "cubemap.fs"); }, true, 2, 2,
     missing_text.c_str()},
    {"container_fs_syntax_error",
     [](const fs::path& d) { return broken_fragment(d, "container.vs", "container.fs"); }, true, 0,
     2, "error"},
    {"light_fs_syntax_error",
     [](const fs::path& d) { return broken_fragment(d, "light.vs", "light.fs"); }, true, 1, 2,
     "error"},
    {"cubemap_fs_syntax_error",
     [](const fs::path& d) { return broken_fragment(d, "cubemap.vs", "cubemap.fs"); }, true, 2, 2,
     "error"},
    {"light_vs_syntax_error",
     [](const fs::path& d) {
         // The vertex shader is the broken one here, paired with the intact light.fs.
         const std::string bad = "#version 330 core\nvoid main() { gl_Position = vec4(; }\n";
         write_text(d / "light.vs", bad);
         return kelvo::quoted(builder_text(bad, read_text(d / "light.fs")));
     },
     true, 1, 2, "error"},
    // Compiles, but its input's type differs from the vertex stage's output.
    {"cubemap_link_error",
     [](const fs::path& d) {
         // Valid on its own, so both stages compile and the failure waits until the link.
         const std::string bad =
             "#version 330 core\nin vec4 direction;\nout vec4 frag_color;\n"
             "void main() { frag_color = direction; }\n";
         write_text(d / "cubemap.fs", bad);
         return kelvo::quoted(builder_text(read_text(d / "cubemap.vs"), bad));
     },
     true, 3, 2, KELVO_TEST_LINK_LOG_WORD},
    // Latin-1 in a comment: only the UTF-8 check can refuse it.
    {"light_vs_not_utf8",
     [](const fs::path& d) {
         // Byte E9 would start a three-byte sequence in UTF-8, but a newline follows, so the text
         // is invalid.
         write_text(d / "light.vs", read_text(d / "light.vs") + "// caf\xE9\n");
         return test::utf8_of(d / "light.vs") + ": stream did not contain valid UTF-8";
     },
     true, 1, 2, "stream did not contain valid UTF-8"},
};

// A fresh copy of the real assets per test, to break one file of.
class AssetCopyTest : public LoadSceneTest {
  protected:
    // The files are copied first; the base SetUp then empties the logs and GL errors last, right
    // before the test body.
    void SetUp() override {
        dir_ = test::make_temp_folder("kelvo-scene-");
        // File by file: mingw-w64's libstdc++ refuses to copy a folder into
        // one that exists.
        for (const auto& entry : fs::directory_iterator(test::fs_path(asset_dir))) {
            fs::copy(entry.path(), dir_ / entry.path().filename());
        }
        LoadSceneTest::SetUp();
    }
    // GL checks run before the folder goes. The error_code overload does not throw on a file
    // system error, so a folder that cannot be removed does not fail the test.
    void TearDown() override {
        LoadSceneTest::TearDown();
        std::error_code ignored;
        fs::remove_all(dir_, ignored);
    }
    fs::path dir_;
};

// WithParamInterface adds just the parameter; TestWithParam would bring in a second
// ::testing::Test base beside the fixture's.
class SceneFailureTest : public AssetCopyTest,
                         public ::testing::WithParamInterface<SceneFailure> {};

TEST_P(SceneFailureTest, StopsWithTheMessageAndLeavesNothingBehind) {
    const SceneFailure& f = GetParam();
    const std::string expected = f.spoil(dir_);
    // Helpers called by spoil can only record a failure and return, so both checks are needed here
    // to stop before a load on a half-prepared folder.
    ASSERT_FALSE(expected.empty());
    ASSERT_FALSE(::testing::Test::HasFailure());
    clear_records();  // the expected text may have built programs itself

    const Captured c = captured_load(test::utf8_of(dir_));
    ASSERT_FALSE(c.result.has_value());
    const std::string& message = c.result.error().message;
    EXPECT_EQ(message, expected);
    // The prediction comes from the same decoder or builder as the message, so this separately
    // checks that the text says what the row is about.
    EXPECT_NE(message.find(f.must_hold), std::string::npos) << message;
    EXPECT_EQ(c.err, message + "\n");

    std::string out = "looking for: " + test::utf8_of(dir_ / "kelvo-trixel.png") + "\n";
    // Every row stops before the line that counts the shaders, so that line is not expected.
    if (f.found_it) out += "found it\n";
    EXPECT_EQ(c.out, out);

    EXPECT_EQ(programs_made.size(), f.programs);
    for (GLuint name : programs_made) EXPECT_TRUE(contains(programs_deleted, name)) << name;
    // A logged deletion may only have flagged the program; this confirms that it is really gone.
    for (GLuint name : programs_made) EXPECT_FALSE(gl.IsProgram(name)) << name;
    for (GLuint name : shaders_made) EXPECT_TRUE(contains(shaders_deleted, name)) << name;
    EXPECT_EQ(textures_made.size(), f.textures);
    for (GLuint name : textures_made) EXPECT_FALSE(gl.IsTexture(name)) << name;
    // A half-done load is undone newest first: the programs from the last
    // one built back, then the cube map, then the 2D texture.
    EXPECT_EQ(objects_deleted, std::vector<GlObject>(objects_made.rbegin(), objects_made.rend()));
    EXPECT_EQ(get_integer(GL_TEXTURE_BINDING_2D), 0);
    EXPECT_EQ(get_integer(GL_TEXTURE_BINDING_CUBE_MAP), 0);
}

// The second argument turns each row's name into the test's suffix, such as missing_png, in place
// of a number.
INSTANTIATE_TEST_SUITE_P(Table, SceneFailureTest, ::testing::ValuesIn(failures),
                         [](const auto& p) { return std::string(p.param.name); });

TEST_F(AssetCopyTest, BuilderTextIsQuotedAroundTheInfoLog) {
    const std::string expected = broken_fragment(dir_, "container.vs", "container.fs");
    const Captured c = captured_load(test::utf8_of(dir_));
    ASSERT_FALSE(c.result.has_value());
    const std::string& message = c.result.error().message;
    // With a single character, front and back would be the same quotation mark and both checks
    // would pass.
    ASSERT_GE(message.size(), 2u);
    EXPECT_EQ(message.front(), '"');
    EXPECT_EQ(message.back(), '"');
    EXPECT_NE(message.find("error"), std::string::npos) << message;
    EXPECT_EQ(message, expected);
}

// Valid files under a folder name that is not UTF-8: the stop comes before
// anything is read or printed.
TEST_F(AssetCopyTest, NonUtf8FolderStopsBeforeAnyOutput) {
    if (std::string_view(KELVO_TEST_PATH_STYLE) != "posix") {
        GTEST_SKIP() << "names in the drive-letter path style are UTF-16: no folder there has a "
                        "name that is not UTF-8";
    }
    // FF occurs in no valid UTF-8 text. The folder lies inside dir_, so TearDown removes it with
    // the rest.
    const fs::path bad = dir_ / "bad\xFF";
    fs::copy(test::fs_path(asset_dir), bad, fs::copy_options::recursive);
    const Captured c = captured_load(test::utf8_of(bad));
    ASSERT_FALSE(c.result.has_value());
    // Even the "looking for" line must be absent, which shows that the folder name is checked
    // first.
    EXPECT_EQ(c.out, "");
    EXPECT_EQ(c.err, c.result.error().message + "\n");
    EXPECT_TRUE(textures_made.empty());
    EXPECT_TRUE(programs_made.empty());
}

}  // namespace
}  // namespace kelvo
