// GL names on the web come back (src/gl/gl_names_web.js): many frames' worth
// of objects made and deleted leave emscripten's name tables and its name
// counter where the first frame left them, and a deleted name is the next
// one handed out for its kind.
#include <SDL.h>
#include <emscripten.h>
#include <gtest/gtest.h>

#include <array>
#include <cstddef>
#include <set>
#include <vector>

#include "gl/gl_api.hpp"
#include "gl/vao.hpp"
#include "gl/vbo.hpp"
#include "gl_test.hpp"

// The bindings' entries by their own names, beside the program's GL table
// (which SDL_GL_GetProcAddress fills with the emscripten_gl* ones).
extern "C" {
void glGenBuffers(GLsizei n, GLuint* buffers);
void glDeleteBuffers(GLsizei n, const GLuint* buffers);
// (SDL_GL_GetProcAddress finds WebGL 1's timer queries under these names.)
void glGenQueries(GLsizei n, GLuint* ids);
void glDeleteQueries(GLsizei n, const GLuint* ids);
}

namespace kelvo {
namespace {

// Indices into the JS list in kelvo_test_table_size below.
enum Table : int {
    buffers,
    textures,
    vaos,
    framebuffers,
    renderbuffers,
    queries,
    samplers,
    transform_feedbacks,
    syncs,
    shaders,
    programs
};

}  // namespace
}  // namespace kelvo

// The bindings' own state, read from their JS side.
// clang-format off
EM_JS(int, kelvo_test_table_size, (int t), {
    return [GL.buffers, GL.textures, GL.vaos, GL.framebuffers, GL.renderbuffers, GL.queries,
            GL.samplers, GL.transformFeedbacks, GL.syncs, GL.shaders, GL.programs][t].length;
})
EM_JS(int, kelvo_test_name_counter, (), { return GL.counter; })
// clang-format on

namespace kelvo {
namespace {

int table_size(Table t) {
    return kelvo_test_table_size(static_cast<int>(t));
}

int name_counter() {
    return kelvo_test_name_counter();
}

template <class F>
F entry(const char* name) {
    // NOLINTNEXTLINE(cppcoreguidelines-pro-type-reinterpret-cast): a looked-up GL entry
    return reinterpret_cast<F>(SDL_GL_GetProcAddress(name));
}

// One frame's objects as the loop makes them: per draw, a vertex array and a
// buffer with the vertices in it, released buffer first.
std::set<GLuint> one_frame(const std::vector<float>& vertices) {
    std::set<GLuint> names;
    for (int draw = 0; draw < 3; ++draw) {
        auto vao = VAORef::create();
        auto vbo = VBORef::create();
        EXPECT_TRUE(vao && vbo);
        if (!vao || !vbo) return names;
        gl.BindVertexArray(vao->name());
        gl.BindBuffer(GL_ARRAY_BUFFER, vbo->name());
        gl.BufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(vertices.size() * sizeof(float)),
                      vertices.data(), GL_STATIC_DRAW);
        names.insert(vao->name());
        names.insert(vbo->name() + 1000000u);  // buffers apart from vertex arrays
        vbo->reset();
        vao->reset();
    }
    gl.BindVertexArray(0);
    return names;
}

TEST(GlNames, ManyFramesOfObjectsLeaveTheTablesAtTheirHighWaterMark) {
    const std::vector<float> vertices(36 * 8, 0.5f);
    const std::set<GLuint> first = one_frame(vertices);
    const int buffer_table = table_size(buffers);
    const int vao_table = table_size(vaos);
    const int counter = name_counter();
    for (int frame = 0; frame < 1000; ++frame) {
        const std::set<GLuint> names = one_frame(vertices);
        if (names != first) {
            ADD_FAILURE() << "frame " << frame << " used other names than the first frame";
            break;
        }
    }
    EXPECT_EQ(table_size(buffers), buffer_table);
    EXPECT_EQ(table_size(vaos), vao_table);
    EXPECT_EQ(name_counter(), counter);
    EXPECT_EQ(gl.GetError(), static_cast<GLenum>(GL_NO_ERROR));
}

// Each kind whose names GL frees at deletion: make four, delete the middle
// two, make two again, over and over.
struct Kind {
    const char* what;
    Table table;
    const char* gen;
    const char* del;
};
constexpr std::array<Kind, 7> kinds = {{
    {"texture", textures, "glGenTextures", "glDeleteTextures"},
    {"buffer", buffers, "glGenBuffers", "glDeleteBuffers"},
    {"vertex array", vaos, "glGenVertexArrays", "glDeleteVertexArrays"},
    {"framebuffer", framebuffers, "glGenFramebuffers", "glDeleteFramebuffers"},
    {"renderbuffer", renderbuffers, "glGenRenderbuffers", "glDeleteRenderbuffers"},
    {"sampler", samplers, "glGenSamplers", "glDeleteSamplers"},
    {"transform feedback", transform_feedbacks, "glGenTransformFeedbacks",
     "glDeleteTransformFeedbacks"},
}};

TEST(GlNames, EveryKindGetsItsDeletedNamesBack) {
    for (const Kind& kind : kinds) {
        SCOPED_TRACE(kind.what);
        const auto gen = entry<PFNGLGENBUFFERSPROC>(kind.gen);
        const auto del = entry<PFNGLDELETEBUFFERSPROC>(kind.del);
        ASSERT_TRUE(gen && del);
        std::array<GLuint, 4> made{};
        gen(4, made.data());
        const int size = table_size(kind.table);
        for (int round = 0; round < 1000; ++round) {
            const std::array<GLuint, 2> middle = {made[1], made[2]};
            del(2, middle.data());
            std::array<GLuint, 2> again{};
            gen(2, again.data());
            const std::set<GLuint> expected(middle.begin(), middle.end());
            const std::set<GLuint> got(again.begin(), again.end());
            if (got != expected) {
                ADD_FAILURE() << "round " << round << ": deleted " << middle[0] << ", " << middle[1]
                              << "; made " << again[0] << ", " << again[1];
                break;
            }
            made[1] = again[0];
            made[2] = again[1];
        }
        EXPECT_EQ(table_size(kind.table), size);
        del(4, made.data());
        EXPECT_EQ(gl.GetError(), static_cast<GLenum>(GL_NO_ERROR));
    }
}

TEST(GlNames, QueriesAndSyncsGetTheirNamesBack) {
    const auto gen_queries = &glGenQueries;
    const auto delete_queries = &glDeleteQueries;
    const auto fence = entry<PFNGLFENCESYNCPROC>("glFenceSync");
    const auto delete_sync = entry<PFNGLDELETESYNCPROC>("glDeleteSync");
    ASSERT_TRUE(gen_queries && delete_queries && fence && delete_sync);
    GLuint query = 0;
    gen_queries(1, &query);
    const GLsync sync = fence(GL_SYNC_GPU_COMMANDS_COMPLETE, 0);
    ASSERT_NE(sync, nullptr);
    const int query_table = table_size(queries);
    const int sync_table = table_size(syncs);
    for (int round = 0; round < 1000; ++round) {
        delete_queries(1, &query);
        GLuint again = 0;
        gen_queries(1, &again);
        ASSERT_EQ(again, query) << "round " << round;
        delete_sync(sync);
        ASSERT_EQ(fence(GL_SYNC_GPU_COMMANDS_COMPLETE, 0), sync) << "round " << round;
    }
    EXPECT_EQ(table_size(queries), query_table);
    EXPECT_EQ(table_size(syncs), sync_table);
    delete_queries(1, &query);
    delete_sync(sync);
    EXPECT_EQ(gl.GetError(), static_cast<GLenum>(GL_NO_ERROR));
}

// A name deleted twice in one call, zero and a name never made: the deleted
// one comes back once, the next is new.
TEST(GlNames, ANameDeletedTwiceComesBackOnce) {
    GLuint name = 0;
    glGenBuffers(1, &name);
    const std::array<GLuint, 4> doomed = {name, name, 0, 999999};
    glDeleteBuffers(4, doomed.data());
    std::array<GLuint, 2> again{};
    glGenBuffers(2, again.data());
    EXPECT_EQ(again[0], name);
    EXPECT_NE(again[1], name);
    EXPECT_NE(again[1], 0u);
    glDeleteBuffers(2, again.data());
    EXPECT_EQ(gl.GetError(), static_cast<GLenum>(GL_NO_ERROR));
}

// A deleted shader that a program holds keeps its name, as in GL: a new
// shader gets another.
TEST(GlNames, AnAttachedDeletedShaderKeepsItsName) {
    const GLuint program = gl.CreateProgram();
    const GLuint shader = gl.CreateShader(GL_VERTEX_SHADER);
    gl.AttachShader(program, shader);
    gl.DeleteShader(shader);
    const GLuint next = gl.CreateShader(GL_VERTEX_SHADER);
    EXPECT_NE(next, shader);
    gl.DeleteShader(next);
    gl.DeleteProgram(program);
    EXPECT_EQ(gl.GetError(), static_cast<GLenum>(GL_NO_ERROR));
}

}  // namespace
}  // namespace kelvo
