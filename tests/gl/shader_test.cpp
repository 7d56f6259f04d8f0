#include "gl/shader.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "death_test.hpp"
#include "gl/gl_api.hpp"
#include "gl/gl_platform.hpp"
#include "gl_test.hpp"

namespace kelvo {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using testing::ScopedGlOverride;
using namespace std::string_view_literals;

// All three inputs reach an output that the good fragment shader reads, so the linker keeps them
// active and the attribute tests find their locations.
constexpr std::string_view kGoodVertexGlsl = R"(#version 330 core
in vec3 position;
in vec2 tex_coords;
in vec3 normal;
out vec2 uv;
out vec3 shade;
void main() {
    uv = tex_coords;
    shade = normal;
    gl_Position = vec4(position, 1.0);
}
)";

constexpr std::string_view kGoodFragmentGlsl = R"(#version 330 core
in vec2 uv;
in vec3 shade;
out vec4 color;
void main() { color = vec4(shade, uv.x); }
)";

constexpr std::string_view kBadVertexGlsl = R"(#version 330 core
void main() { gl_Position = undeclared_thing; }
)";

// A vec3 does not convert to the vec4 output, so this fails when compiled, before any linking.
constexpr std::string_view kBadFragmentGlsl = R"(#version 330 core
out vec4 color;
void main() { color = vec3(1.0); }
)";

// Compiles alone, but its input's type is not the vertex stage's output's,
// so linking it fails (every compiler takes it: some reject a shader
// without main already when compiling).
constexpr std::string_view kUnlinkableFragmentGlsl = R"(#version 330 core
in vec3 uv;
out vec4 color;
void main() { color = vec4(uv, 1.0); }
)";

// As the builder gets them: the shader loader hands it each file in the
// platform's own form (gl/gl_platform.hpp).
const std::string kGoodVertex = platform_shader_source(std::string(kGoodVertexGlsl));
// The parameter tables below hold string_views into these strings, so the strings must stay
// namespace-level objects, defined ahead of the tables.
const std::string kGoodFragment = platform_shader_source(std::string(kGoodFragmentGlsl));
const std::string kBadVertex = platform_shader_source(std::string(kBadVertexGlsl));
const std::string kBadFragment = platform_shader_source(std::string(kBadFragmentGlsl));
const std::string kUnlinkableFragment =
    platform_shader_source(std::string(kUnlinkableFragmentGlsl));

// The word a failed compile's or link's log carries on this platform's
// compiler (the target's settings).
constexpr const char* kCompileLogWord = KELVO_TEST_COMPILE_LOG_WORD;
constexpr const char* kLinkLogWord = KELVO_TEST_LINK_LOG_WORD;

// What the build did, in order, with names resolved to their roles.
std::vector<std::string> events;
// The names of the latest creations; 0 stands for none since the last reset.
GLuint vertex_name = 0;
GLuint fragment_name = 0;
GLuint program_name = 0;

// Without the tests for 0, deleting name 0 would match a role that is not set yet and be recorded
// as "delete vertex". GL draws shader and program names from one space, so a live name cannot fit
// two roles.
std::string role(GLuint name) {
    if (name != 0 && name == vertex_name) return "vertex";
    if (name != 0 && name == fragment_name) return "fragment";
    if (name != 0 && name == program_name) return "program";
    return "unknown " + std::to_string(name);
}

PFNGLCREATESHADERPROC real_create_shader = nullptr;
// The name is stored as soon as GL returns it, so that a later deletion can be resolved to its
// role. A second shader of the same stage replaces the first one's name.
GLuint APIENTRY recording_create_shader(GLenum stage) {
    const GLuint name = real_create_shader(stage);
    if (stage == GL_VERTEX_SHADER) {
        vertex_name = name;
        events.push_back("create vertex");
    } else {
        fragment_name = name;
        events.push_back(stage == GL_FRAGMENT_SHADER ? "create fragment" : "create other");
    }
    return name;
}

PFNGLCREATEPROGRAMPROC real_create_program = nullptr;
GLuint APIENTRY recording_create_program() {
    program_name = real_create_program();
    events.push_back("create program");
    return program_name;
}

PFNGLDELETESHADERPROC real_delete_shader = nullptr;
bool delete_shader_fails = false;
// An unknown name is a real GL_INVALID_VALUE for both deletions.
constexpr GLuint kNoSuchName = 0x7FFFFFF0;

// To fail a release, the shader is first deleted for real and then an unknown name is deleted too:
// the next glGetError sees a genuine error although the object is gone.
void APIENTRY recording_delete_shader(GLuint name) {
    events.push_back("delete " + role(name));
    real_delete_shader(name);
    if (delete_shader_fails) real_delete_shader(kNoSuchName);
}

PFNGLDELETEPROGRAMPROC real_delete_program = nullptr;
// Separate from the shader flag, so a test can choose which kind of handle fails its release.
bool delete_program_fails = false;

void APIENTRY recording_delete_program(GLuint name) {
    events.push_back("delete " + role(name));
    real_delete_program(name);
    if (delete_program_fails) real_delete_program(kNoSuchName);
}

// Counts glGetError calls; the call numbered fail_at_call returns fail_code.
PFNGLGETERRORPROC real_get_error = nullptr;
int get_error_calls = 0;
int fail_at_call = 0;
GLenum fail_code = GL_OUT_OF_MEMORY;

// The counter goes up before it is compared, so the first call is number 1 and a fail_at_call of 0
// never fires. The chosen call does not ask GL, so an error pending there stays for the next call.
GLenum APIENTRY counting_get_error() {
    if (++get_error_calls == fail_at_call) return fail_code;
    return real_get_error();
}

// Optional fakes of the status and log queries.
struct FakeLog {
    GLint length;           // reported as GL_INFO_LOG_LENGTH
    bool writes;            // false: the log query asks GL
    std::string_view text;  // what the log query writes
};
// While one of these is empty, the queries of its kind go through to GL unchanged.
std::optional<FakeLog> fake_shader_log;
std::optional<FakeLog> fake_program_log;
// Shared by the shader and the program log query, in call order.
std::vector<GLsizei> log_buffer_sizes;
int shader_log_calls = 0;

PFNGLGETSHADERIVPROC real_get_shaderiv = nullptr;
// GL is asked first, so errors and all other queries stay real; then the status and the length are
// overwritten. A shader that compiled well is thus reported as failed, with a log length the test
// chooses.
void APIENTRY faking_get_shaderiv(GLuint shader, GLenum what, GLint* value) {
    real_get_shaderiv(shader, what, value);
    if (!fake_shader_log) return;
    if (what == GL_COMPILE_STATUS) *value = GL_FALSE;
    if (what == GL_INFO_LOG_LENGTH) *value = fake_shader_log->length;
}

void write_fake_log(std::string_view text, GLsizei size, GLsizei* written, GLchar* buffer) {
    // Copies no more than the buffer holds and adds no terminating zero. "abc" into 16 bytes
    // reports 3 written and leaves the other 13 untouched, so the reader has to go by the reported
    // count.
    const auto n = std::min(text.size(), static_cast<std::size_t>(size));
    std::copy_n(text.data(), n, buffer);
    *written = static_cast<GLsizei>(n);
}

PFNGLGETSHADERINFOLOGPROC real_get_shader_log = nullptr;
void APIENTRY faking_get_shader_log(GLuint shader, GLsizei size, GLsizei* written, GLchar* buffer) {
    ++shader_log_calls;
    // The size is recorded before the choice between fake and real log, so forwarded calls are
    // listed too.
    log_buffer_sizes.push_back(size);
    if (fake_shader_log && fake_shader_log->writes) {
        write_fake_log(fake_shader_log->text, size, written, buffer);
    } else {
        real_get_shader_log(shader, size, written, buffer);
    }
}

PFNGLGETPROGRAMIVPROC real_get_programiv = nullptr;
void APIENTRY faking_get_programiv(GLuint program, GLenum what, GLint* value) {
    real_get_programiv(program, what, value);
    if (!fake_program_log) return;
    if (what == GL_LINK_STATUS) *value = GL_FALSE;
    if (what == GL_INFO_LOG_LENGTH) *value = fake_program_log->length;
}

PFNGLGETPROGRAMINFOLOGPROC real_get_program_log = nullptr;
void APIENTRY faking_get_program_log(GLuint program, GLsizei size, GLsizei* written,
                                     GLchar* buffer) {
    log_buffer_sizes.push_back(size);
    if (fake_program_log && fake_program_log->writes) {
        write_fake_log(fake_program_log->text, size, written, buffer);
    } else {
        real_get_program_log(program, size, written, buffer);
    }
}

PFNGLGETATTRIBLOCATIONPROC real_get_attrib_location = nullptr;
int attrib_location_calls = 0;
// Lets a test tell a lookup that asked GL from one that was turned down beforehand.
GLint APIENTRY counting_get_attrib_location(GLuint program, const GLchar* name) {
    ++attrib_location_calls;
    return real_get_attrib_location(program, name);
}

// Returns the shared state to "nothing recorded, nothing faked"; the pointers to the real
// functions stay. Needed between two builds in one test, because check numbers count from the last
// reset.
void reset_recorders() {
    events.clear();
    vertex_name = fragment_name = program_name = 0;
    delete_shader_fails = delete_program_fails = false;
    get_error_calls = 0;
    fail_at_call = 0;
    fail_code = GL_OUT_OF_MEMORY;
    fake_shader_log.reset();
    fake_program_log.reset();
    log_buffer_sizes.clear();
    shader_log_calls = 0;
    attrib_location_calls = 0;
}

// The info log of `source` compiled on its own, bypassing the builder.
std::string reference_compile_log(GLenum stage, std::string_view source) {
    // glShaderSource without lengths reads up to a zero byte, which a string_view does not
    // promise; the copy supplies it.
    const std::string text(source);
    const GLchar* sources[] = {text.c_str()};
    const GLuint shader = gl.CreateShader(stage);
    gl.ShaderSource(shader, 1, sources, nullptr);
    gl.CompileShader(shader);
    GLint length = 0;
    gl.GetShaderiv(shader, GL_INFO_LOG_LENGTH, &length);
    std::string log(static_cast<std::size_t>(length), '\0');
    GLsizei written = 0;
    gl.GetShaderInfoLog(shader, length, &written, log.data());
    gl.DeleteShader(shader);
    // The length query counts the terminating zero and the written count does not: a log of 20
    // characters has length 21 and is cut back to 20 here.
    log.resize(static_cast<std::size_t>(written));
    return log;
}

// Links the two sources directly on GL to learn the log this driver gives. Compile results are not
// looked at, so both sources must compile on their own; the caller looks for a word of the link
// log to confirm that linking is what failed.
std::string reference_link_log(std::string_view vertex_source, std::string_view fragment_source) {
    const std::string vs(vertex_source);
    const std::string fs(fragment_source);
    const GLchar* vs_sources[] = {vs.c_str()};
    const GLchar* fs_sources[] = {fs.c_str()};
    const GLuint vertex = gl.CreateShader(GL_VERTEX_SHADER);
    gl.ShaderSource(vertex, 1, vs_sources, nullptr);
    gl.CompileShader(vertex);
    const GLuint fragment = gl.CreateShader(GL_FRAGMENT_SHADER);
    gl.ShaderSource(fragment, 1, fs_sources, nullptr);
    gl.CompileShader(fragment);
    const GLuint program = gl.CreateProgram();
    gl.AttachShader(program, vertex);
    gl.AttachShader(program, fragment);
    gl.LinkProgram(program);
    GLint length = 0;
    gl.GetProgramiv(program, GL_INFO_LOG_LENGTH, &length);
    std::string log(static_cast<std::size_t>(length), '\0');
    GLsizei written = 0;
    gl.GetProgramInfoLog(program, length, &written, log.data());
    // Deleting the program first detaches both shaders, so their own deletions take effect at
    // once.
    gl.DeleteProgram(program);
    gl.DeleteShader(fragment);
    gl.DeleteShader(vertex);
    log.resize(static_cast<std::size_t>(written));
    return log;
}

class ShaderTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // The stand-ins forward to these, so they are set before any GL call.
        real_get_error = get_error_.original();
        real_create_shader = create_shader_.original();
        real_create_program = create_program_.original();
        real_delete_shader = delete_shader_.original();
        real_delete_program = delete_program_.original();
        real_get_shaderiv = get_shaderiv_.original();
        real_get_shader_log = get_shader_log_.original();
        real_get_programiv = get_programiv_.original();
        real_get_program_log = get_program_log_.original();
        real_get_attrib_location = get_attrib_location_.original();
        testing::clear_gl_errors();
        // Comes after the clearing, so that calls made there do not shift the check numbers the
        // tests rely on.
        reset_recorders();
    }
    void TearDown() override {
        // GL keeps a deleted program alive while it is in use; unbinding lets it go.
        gl.UseProgram(0);
        testing::clear_gl_errors();
    }

    // GL still answers yes for a deleted shader that is attached to a living program, so a no
    // means it is really gone.
    bool is_shader(GLuint name) const { return gl.IsShader(name) == GL_TRUE; }
    bool is_program(GLuint name) const { return gl.IsProgram(name) == GL_TRUE; }

    ScopedGlOverride<PFNGLGETERRORPROC> get_error_{gl.GetError, &counting_get_error};
    ScopedGlOverride<PFNGLCREATESHADERPROC> create_shader_{gl.CreateShader,
                                                           &recording_create_shader};
    ScopedGlOverride<PFNGLCREATEPROGRAMPROC> create_program_{gl.CreateProgram,
                                                             &recording_create_program};
    ScopedGlOverride<PFNGLDELETESHADERPROC> delete_shader_{gl.DeleteShader,
                                                           &recording_delete_shader};
    ScopedGlOverride<PFNGLDELETEPROGRAMPROC> delete_program_{gl.DeleteProgram,
                                                             &recording_delete_program};
    ScopedGlOverride<PFNGLGETSHADERIVPROC> get_shaderiv_{gl.GetShaderiv, &faking_get_shaderiv};
    ScopedGlOverride<PFNGLGETSHADERINFOLOGPROC> get_shader_log_{gl.GetShaderInfoLog,
                                                                &faking_get_shader_log};
    ScopedGlOverride<PFNGLGETPROGRAMIVPROC> get_programiv_{gl.GetProgramiv, &faking_get_programiv};
    ScopedGlOverride<PFNGLGETPROGRAMINFOLOGPROC> get_program_log_{gl.GetProgramInfoLog,
                                                                  &faking_get_program_log};
    ScopedGlOverride<PFNGLGETATTRIBLOCATIONPROC> get_attrib_location_{
        gl.GetAttribLocation, &counting_get_attrib_location};
};

TEST_F(ShaderTest, VertexThatDoesNotCompileFailsWithItsLogBeforeAnyFragment) {
    // Log texts differ between drivers, so the expected one is made here, from the same source,
    // instead of being written out.
    const std::string expected = reference_compile_log(GL_VERTEX_SHADER, kBadVertex);
    // Keeps the comparison below from passing on two empty logs.
    ASSERT_THAT(expected, HasSubstr(kCompileLogWord));
    reset_recorders();

    const auto program = Program::create(kBadVertex, kGoodFragment);
    ASSERT_FALSE(program.has_value());
    EXPECT_EQ(program.error(), expected);
    EXPECT_THAT(events, ElementsAre("create vertex", "delete vertex"));
    EXPECT_FALSE(is_shader(vertex_name));
}

TEST_F(ShaderTest, FragmentThatDoesNotCompileIsDeletedBeforeTheVertex) {
    const std::string expected = reference_compile_log(GL_FRAGMENT_SHADER, kBadFragment);
    ASSERT_THAT(expected, HasSubstr(kCompileLogWord));
    reset_recorders();

    const auto program = Program::create(kGoodVertex, kBadFragment);
    ASSERT_FALSE(program.has_value());
    EXPECT_EQ(program.error(), expected);
    // Clean-up runs in the reverse order of creation, and no program is created once a stage has
    // failed.
    EXPECT_THAT(events, ElementsAre("create vertex", "create fragment", "delete fragment",
                                    "delete vertex"));
    EXPECT_FALSE(is_shader(fragment_name));
    EXPECT_FALSE(is_shader(vertex_name));
}

TEST_F(ShaderTest, ProgramThatDoesNotLinkFailsWithItsLogAndDeletesAllThree) {
    const std::string expected = reference_link_log(kGoodVertex, kUnlinkableFragment);
    ASSERT_THAT(expected, HasSubstr(kLinkLogWord));
    reset_recorders();

    const auto program = Program::create(kGoodVertex, kUnlinkableFragment);
    ASSERT_FALSE(program.has_value());
    EXPECT_EQ(program.error(), expected);
    // Both stages compile, so a program exists by the time linking fails. It is deleted first,
    // which frees the shaders attached to it, and the three checks below can then expect all names
    // to be gone.
    EXPECT_THAT(events, ElementsAre("create vertex", "create fragment", "create program",
                                    "delete program", "delete fragment", "delete vertex"));
    EXPECT_FALSE(is_program(program_name));
    EXPECT_FALSE(is_shader(fragment_name));
    EXPECT_FALSE(is_shader(vertex_name));
}

struct NulCase {
    const char* label;
    std::string_view vertex;
    std::string_view fragment;
    const char* text;
    std::vector<std::string> events;
    int get_error_calls;  // no GL call is made for the source with the zero byte
};

void PrintTo(const NulCase& c, std::ostream* os) {
    *os << c.label;
}

class NulByteTest : public ShaderTest, public ::testing::WithParamInterface<NulCase> {};

// The full event list and the check count together show that the build stopped at the source with
// the zero byte: nothing more was created, and what existed was released.
TEST_P(NulByteTest, FailsWithThePositionAndDeletesWhatWasCreated) {
    const NulCase& c = GetParam();
    const auto program = Program::create(c.vertex, c.fragment);
    ASSERT_FALSE(program.has_value());
    EXPECT_EQ(program.error(), c.text);
    EXPECT_EQ(events, c.events);
    EXPECT_EQ(get_error_calls, c.get_error_calls);
    EXPECT_FALSE(is_shader(vertex_name));
    if (fragment_name != 0) {
        EXPECT_FALSE(is_shader(fragment_name));
    }
}

// The sources are written with sv because a plain literal would end at its zero byte. Positions
// count from 0, so the 12 bytes of "#version 330" fill 0 to 11. The second case has 2 checks: one
// after the vertex shader's creation, one after its deletion.
INSTANTIATE_TEST_SUITE_P(
    Sources, NulByteTest,
    ::testing::Values(
        // "#version 330" is 12 bytes long, so the zero comes right after it.
        NulCase{"Fragment",
                kGoodVertex,
                "#version 330\0 core\nout vec4 c;\nvoid main() { c = vec4(1.0); }\n"sv,
                "nul byte found in provided data at position: 12",
                {"create vertex", "create fragment", "delete fragment", "delete vertex"},
                // 4 checks for the vertex stage, 1 after the fragment's creation, 2 releases
                7},
        NulCase{"VertexAtStart",
                "\0#version 330 core\n"sv,
                kGoodFragment,
                "nul byte found in provided data at position: 0",
                {"create vertex", "delete vertex"},
                2}),
    [](const ::testing::TestParamInfo<NulCase>& param) { return std::string(param.param.label); });

// Every check of a successful build, in order, and what failing there gives.
struct StepCase {
    int check;  // 1-based number of the glGetError call that reports the error
    const char* step;
    const char* text;
    std::vector<std::string> events;
};

void PrintTo(const StepCase& c, std::ostream* os) {
    *os << c.check << " " << c.step;
}

const std::vector<std::string> kVertexOnly = {"create vertex", "delete vertex"};
const std::vector<std::string> kBothShaders = {"create vertex", "create fragment",
                                               "delete fragment", "delete vertex"};
// Check 9 fails right after glCreateProgram, before any handle owns the program, so no "delete
// program" appears here. From check 10 on it is owned, and the next list applies.
const std::vector<std::string> kProgramUnowned = {
    "create vertex", "create fragment", "create program", "delete fragment", "delete vertex"};
const std::vector<std::string> kAllThree = {"create vertex",  "create fragment", "create program",
                                            "delete program", "delete fragment", "delete vertex"};

class FailingStepTest : public ShaderTest, public ::testing::WithParamInterface<StepCase> {};

TEST_P(FailingStepTest, StopsThereWithItsTextAndReleasesInOrder) {
    const StepCase& c = GetParam();
    // The number matches a single call, so the release checks that follow get real answers; a
    // failing one there would end the process.
    fail_at_call = c.check;
    const auto program = Program::create(kGoodVertex, kGoodFragment);
    ASSERT_FALSE(program.has_value());
    EXPECT_EQ(program.error(), c.text);
    EXPECT_EQ(events, c.events);
    // The failure ends the build: only the release checks come after it.
    const auto releases = std::count_if(c.events.begin(), c.events.end(), [](const std::string& e) {
        return e.starts_with("delete");
    });
    // For check 9 this is 9 plus 2 releases, 11 calls; for check 10 the program is released as
    // well, giving 10 plus 3, 13 calls.
    EXPECT_EQ(get_error_calls, c.check + releases);
    // A failing glCreateProgram leaves its object unowned; not ours to keep.
    if (program_name != 0 && is_program(program_name)) real_delete_program(program_name);
}

// Checks 1 to 4 belong to the vertex stage, 5 to 8 to the fragment stage, the rest to the program.
// The three creations report the bare number, 1285, which is GL_OUT_OF_MEMORY; the other checks
// report its name. A step added to or removed from the builder shifts all later numbers.
INSTANTIATE_TEST_SUITE_P(
    Checks, FailingStepTest,
    ::testing::Values(StepCase{1, "CreateShader vertex", "1285", kVertexOnly},
                      StepCase{2, "ShaderSource vertex", "GL_OUT_OF_MEMORY", kVertexOnly},
                      StepCase{3, "CompileShader vertex", "GL_OUT_OF_MEMORY", kVertexOnly},
                      StepCase{4, "compile status vertex", "GL_OUT_OF_MEMORY", kVertexOnly},
                      StepCase{5, "CreateShader fragment", "1285", kBothShaders},
                      StepCase{6, "ShaderSource fragment", "GL_OUT_OF_MEMORY", kBothShaders},
                      StepCase{7, "CompileShader fragment", "GL_OUT_OF_MEMORY", kBothShaders},
                      StepCase{8, "compile status fragment", "GL_OUT_OF_MEMORY", kBothShaders},
                      StepCase{9, "CreateProgram", "1285", kProgramUnowned},
                      StepCase{10, "after the shared record", "GL_OUT_OF_MEMORY", kAllThree},
                      StepCase{11, "AttachShader vertex", "GL_OUT_OF_MEMORY", kAllThree},
                      StepCase{12, "AttachShader fragment", "GL_OUT_OF_MEMORY", kAllThree},
                      StepCase{13, "LinkProgram", "GL_OUT_OF_MEMORY", kAllThree},
                      StepCase{14, "link status", "GL_OUT_OF_MEMORY", kAllThree}),
    [](const ::testing::TestParamInfo<StepCase>& param) {
        // The step texts contain spaces, which GoogleTest does not allow in test names, so the
        // number names the case.
        return "Check" + std::to_string(param.param.check);
    });

TEST_F(ShaderTest, FailingQueriesOfACompileFailureGiveTheErrorName) {
    // Checks 4, 5, 6 of a vertex shader that does not compile: status, log
    // length, log.
    for (const int check : {4, 5, 6}) {
        // The counter would otherwise run on from the previous round, and the chosen check number
        // would be passed already.
        reset_recorders();
        fail_at_call = check;
        // Differs from the code set by the reset, so the expected text shows that this very error
        // came back, not the compile log or a default.
        fail_code = GL_INVALID_VALUE;
        const auto program = Program::create(kBadVertex, kGoodFragment);
        ASSERT_FALSE(program.has_value()) << check;
        EXPECT_EQ(program.error(), "GL_INVALID_VALUE") << check;
        EXPECT_EQ(events, kVertexOnly) << check;
    }
}

// The numbering goes past the 14 checks of a good build because a failed link status leads to two
// more queries. In a successful build check 15 would already be the first release.
TEST_F(ShaderTest, FailingQueriesOfALinkFailureGiveTheErrorName) {
    // Checks 15 and 16 of a program that does not link: log length, log.
    for (const int check : {15, 16}) {
        reset_recorders();
        fail_at_call = check;
        fail_code = GL_INVALID_VALUE;
        const auto program = Program::create(kGoodVertex, kUnlinkableFragment);
        ASSERT_FALSE(program.has_value()) << check;
        EXPECT_EQ(program.error(), "GL_INVALID_VALUE") << check;
        EXPECT_EQ(events, kAllThree) << check;
    }
}

struct LogCase {
    const char* label;
    FakeLog log;
    std::string_view text;
};

void PrintTo(const LogCase& c, std::ostream* os) {
    *os << c.label;
}

// The first case lets the real log query run with a buffer of size 0. In the last one the z ends
// the hex escape before it, so the text is exactly the four bytes its length states.
const LogCase kLogCases[] = {
    {"Empty", {0, false, ""}, ""},
    // GL reports fewer bytes written than the buffer holds: only those count.
    {"ShorterThanBuffer", {16, true, "abc"}, "abc"},
    // Taken as bytes, without any conversion.
    {"RawBytes", {4, true, "\xff\x01z\x80"}, "\xff\x01z\x80"},
};

class ShaderLogTest : public ShaderTest, public ::testing::WithParamInterface<LogCase> {};

TEST_P(ShaderLogTest, CompileFailureTextIsWhatTheLogQueryWrote) {
    fake_shader_log = GetParam().log;
    // Both sources are good; the compile fails only by the faked status, so the result does not
    // hang on the driver's own wording.
    const auto program = Program::create(kGoodVertex, kGoodFragment);
    ASSERT_FALSE(program.has_value());
    EXPECT_EQ(program.error(), GetParam().text);
    // One log query, with a buffer of exactly the reported length. The text is then cut to what
    // was written: in the second case 16 bytes are offered and 3 kept.
    EXPECT_THAT(log_buffer_sizes, ElementsAre(GetParam().log.length));
    EXPECT_EQ(events, kVertexOnly);
}

TEST_P(ShaderLogTest, LinkFailureTextIsWhatTheLogQueryWrote) {
    // The shader fake stays unset, so both stages compile as usual and the one recorded buffer
    // size is the program log's.
    fake_program_log = GetParam().log;
    const auto program = Program::create(kGoodVertex, kGoodFragment);
    ASSERT_FALSE(program.has_value());
    EXPECT_EQ(program.error(), GetParam().text);
    EXPECT_THAT(log_buffer_sizes, ElementsAre(GetParam().log.length));
    EXPECT_EQ(events, kAllThree);
}

INSTANTIATE_TEST_SUITE_P(Logs, ShaderLogTest, ::testing::ValuesIn(kLogCases),
                         [](const ::testing::TestParamInfo<LogCase>& param) {
                             return std::string(param.param.label);
                         });

TEST_F(ShaderTest, CheckShaderLogOfACompiledShaderReadsNoLog) {
    const std::string source(kGoodVertex);
    const GLchar* sources[] = {source.c_str()};
    const GLuint shader = gl.CreateShader(GL_VERTEX_SHADER);
    gl.ShaderSource(shader, 1, sources, nullptr);
    gl.CompileShader(shader);
    // Leaves out whatever was counted so far, so the 1 expected below is the check after the
    // status query alone.
    get_error_calls = 0;
    EXPECT_EQ(check_shader_log(shader), std::nullopt);
    EXPECT_EQ(shader_log_calls, 0);
    EXPECT_EQ(get_error_calls, 1);
    gl.DeleteShader(shader);
}

TEST_F(ShaderTest, CheckShaderLogOfAnUnknownNameGivesTheErrorName) {
    if (!KELVO_TEST_GL_UNKNOWN_NAME_ERRORS) {
        GTEST_SKIP() << "this GL's bindings throw for a shader name they never made instead "
                        "of setting GL_INVALID_VALUE";
    }
    // Nothing is injected here: GL itself rejects the unknown name at the status query, and the
    // error's name comes back before any log is asked for.
    EXPECT_EQ(check_shader_log(kNoSuchName), std::optional<std::string>("GL_INVALID_VALUE"));
    EXPECT_EQ(shader_log_calls, 0);
}

TEST_F(ShaderTest, SuccessReleasesFragmentThenVertexAndTheProgramLivesWithItsCopies) {
    auto created = Program::create(kGoodVertex, kGoodFragment);
    ASSERT_TRUE(created.has_value()) << created.error();
    EXPECT_THAT(events, ElementsAre("create vertex", "create fragment", "create program",
                                    "delete fragment", "delete vertex"));
    // Every call checked once: 4 per stage, CreateProgram, the extra check,
    // 2 attaches, link, link status, 2 releases.
    EXPECT_EQ(get_error_calls, 16);
    EXPECT_EQ(created->name(), program_name);
    EXPECT_TRUE(is_program(program_name));
    // Still attached, so GL keeps them until the program goes. (Where the
    // bindings forget a name as it is deleted, whatever GL still holds, the
    // query cannot see that: KELVO_TEST_GL_DELETED_NAMES_LIVE off.)
    if (KELVO_TEST_GL_DELETED_NAMES_LIVE) {
        EXPECT_TRUE(is_shader(vertex_name));
        EXPECT_TRUE(is_shader(fragment_name));
    }

    std::optional<Program> first(std::move(*created));
    // The copy shares the program. A count of 2 also shows that the move above handed over its
    // share, since `created` is still in scope.
    std::optional<Program> second(*first);
    EXPECT_EQ(second->name(), program_name);
    EXPECT_EQ(second->use_count(), 2u);
    first.reset();
    EXPECT_TRUE(is_program(program_name));
    // The first of the two owners has gone, and nothing was added to the five events of the build.
    EXPECT_EQ(events.size(), 5u);

    // The last owner deletes the program. GL had held the two shaders, deleted earlier, only for
    // it, so all three names are gone afterwards.
    second.reset();
    EXPECT_EQ(events.back(), "delete program");
    EXPECT_EQ(events.size(), 6u);
    EXPECT_FALSE(is_program(program_name));
    EXPECT_FALSE(is_shader(vertex_name));
    EXPECT_FALSE(is_shader(fragment_name));
}

TEST_F(ShaderTest, AttributeLocationsOfUsedNamesAndMinusOneForOthers) {
    const auto program = Program::create(kGoodVertex, kGoodFragment);
    ASSERT_TRUE(program.has_value()) << program.error();
    std::vector<GLint> locations;
    for (const std::string_view name : {"position"sv, "tex_coords"sv, "normal"sv}) {
        const auto location = program->get_attribute_location(name);
        ASSERT_TRUE(location.has_value()) << name;
        EXPECT_GE(*location, 0) << name;
        locations.push_back(*location);
    }
    // Distinct locations rule out a lookup that gives the same answer for different names.
    EXPECT_NE(locations[0], locations[1]);
    EXPECT_NE(locations[0], locations[2]);
    EXPECT_NE(locations[1], locations[2]);
    // An unknown name is a valid result of -1, not an error.
    EXPECT_EQ(program->get_attribute_location("unused"), -1);
    // A uniform or output is no attribute either.
    EXPECT_EQ(program->get_attribute_location("uv"), -1);
}

TEST_F(ShaderTest, AttributeNameWithAZeroByteFailsWithoutAnyGlCall) {
    const auto program = Program::create(kGoodVertex, kGoodFragment);
    ASSERT_TRUE(program.has_value()) << program.error();
    get_error_calls = 0;
    // With sv the name keeps all 9 bytes; as a plain literal it would end after "posi".
    const auto location = program->get_attribute_location("posi\0tion"sv);
    ASSERT_FALSE(location.has_value());
    // 1282 is the value of GL_INVALID_OPERATION. The lookup returns it by itself, as the two
    // counts of 0 below show.
    EXPECT_EQ(location.error(), GlError{1282});
    EXPECT_EQ(attrib_location_calls, 0);
    EXPECT_EQ(get_error_calls, 0);
}

TEST_F(ShaderTest, AttributeLookupReturnsTheCodeOfItsCheck) {
    const auto program = Program::create(kGoodVertex, kGoodFragment);
    ASSERT_TRUE(program.has_value()) << program.error();
    get_error_calls = 0;
    // The counter was just reset, so call 1 is the lookup's own check and not one of the build.
    fail_at_call = 1;
    fail_code = GL_INVALID_OPERATION;
    const auto location = program->get_attribute_location("position");
    ASSERT_FALSE(location.has_value());
    EXPECT_EQ(location.error(), GlError{GL_INVALID_OPERATION});
    EXPECT_EQ(attrib_location_calls, 1);
    EXPECT_EQ(get_error_calls, 1);
}

// A release check that fails while a half-built program is taken apart
// still ends the process, with that handle's message.
struct HalfBuiltCase {
    const char* label;
    std::string_view vertex;
    std::string_view fragment;
    // True makes the shader deletions fail, false the program's.
    bool shader_fails;
    const char* message;
};

void PrintTo(const HalfBuiltCase& c, std::ostream* os) {
    *os << c.label;
}

// GoogleTest runs suites whose names end in DeathTest before the others.
class HalfBuiltReleaseDeathTest : public ShaderTest,
                                  public ::testing::WithParamInterface<HalfBuiltCase> {};

TEST_P(HalfBuiltReleaseDeathTest, FailingReleaseCheckStops) {
    const HalfBuiltCase& c = GetParam();
    // The build fails on its own, so the stop below comes from its clean-up.
    ASSERT_FALSE(Program::create(c.vertex, c.fragment).has_value());
    // The flags are set inside the statement, so the build above still runs with working
    // deletions. The process must end with code 1 and print the message of the handle that failed.
    KELVO_EXPECT_EXIT(
        {
            delete_shader_fails = c.shader_fails;
            delete_program_fails = !c.shader_fails;
            (void)Program::create(c.vertex, c.fragment);
        },
        ::testing::ExitedWithCode(1), c.message);
}

// The program that does not link appears twice because its clean-up releases both kinds of handle.
// With failing shaders the program goes without trouble and the fragment, next in order, stops the
// process; with a failing program the stop comes at the first release.
INSTANTIATE_TEST_SUITE_P(
    Builds, HalfBuiltReleaseDeathTest,
    ::testing::Values(HalfBuiltCase{"BadVertex", kBadVertex, kGoodFragment, true,
                                    "DeleteShader returned: GL_INVALID_VALUE"},
                      HalfBuiltCase{"BadFragment", kGoodVertex, kBadFragment, true,
                                    "DeleteShader returned: GL_INVALID_VALUE"},
                      HalfBuiltCase{"NoLinkShader", kGoodVertex, kUnlinkableFragment, true,
                                    "DeleteShader returned: GL_INVALID_VALUE"},
                      HalfBuiltCase{"NoLinkProgram", kGoodVertex, kUnlinkableFragment, false,
                                    "DeleteProgram returned: GL_INVALID_VALUE"}),
    [](const ::testing::TestParamInfo<HalfBuiltCase>& param) {
        return std::string(param.param.label);
    });

}  // namespace
}  // namespace kelvo
