#include <gtest/gtest.h>

#include <cstdlib>
#include <deque>
#include <optional>
#include <ostream>
#include <set>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "base/expected.hpp"
#include "death_test.hpp"
#include "gl/gl_api.hpp"
#include "gl/shader.hpp"
#include "gl/texture.hpp"
#include "gl/vao.hpp"
#include "gl/vbo.hpp"
#include "gl_test.hpp"

namespace kelvo {
namespace {

using testing::ScopedGlOverride;

// The three creators share one signature for their creation and deletion
// calls, so one pair of stand-ins serves them all.
using GenProc = PFNGLGENTEXTURESPROC;
using DeleteProc = PFNGLDELETETEXTURESPROC;
// recording_gen and recording_delete are typed for textures but are installed in the buffer and
// vertex-array slots too. Should the GL header ever give those calls another signature, the build
// stops here.
static_assert(std::is_same_v<GenProc, PFNGLGENBUFFERSPROC> &&
              std::is_same_v<GenProc, PFNGLGENVERTEXARRAYSPROC> &&
              std::is_same_v<DeleteProc, PFNGLDELETEBUFFERSPROC> &&
              std::is_same_v<DeleteProc, PFNGLDELETEVERTEXARRAYSPROC>);

using testing::get_error_calls;
using testing::queued_errors;
using testing::queued_get_error;
using testing::real_get_error;

// What the creation stand-in does after the real call.
enum class AfterGen { Nothing, FakeOutOfMemory, RealInvalidValue };

// Null until a test stores the original pointer of its override; recording_gen calls through it
// without a check.
GenProc real_gen = nullptr;
// Chooses the error that the creator's own check will meet: none, a queued code the driver knows
// nothing of, or one the driver raises itself. An unpack alignment of 3 does the latter, since GL
// accepts only 1, 2, 4 and 8.
AfterGen after_gen = AfterGen::Nothing;
std::vector<GLuint> generated;

// The driver goes first because it fills in names; only then can they be logged. The error comes
// last, so it is pending when the creator checks.
void APIENTRY recording_gen(GLsizei n, GLuint* names) {
    real_gen(n, names);
    generated.insert(generated.end(), names, names + n);
    if (after_gen == AfterGen::FakeOutOfMemory) queued_errors.push_back(GL_OUT_OF_MEMORY);
    // A real GL_INVALID_VALUE that changes nothing, from a call every GL
    // checks (WebGL's bindings ignore a negative count in glGenTextures).
    if (after_gen == AfterGen::RealInvalidValue) gl.PixelStorei(GL_UNPACK_ALIGNMENT, 3);
}

DeleteProc real_delete = nullptr;
// Makes the release check that follows a deletion fail. It stays off except in the death tests,
// because a failing release check ends the process.
bool delete_leaves_invalid_value = false;
std::vector<GLuint> deleted;

void APIENTRY recording_delete(GLsizei n, const GLuint* names) {
    deleted.insert(deleted.end(), names, names + n);
    real_delete(n, names);
    // A negative count is a real GL_INVALID_VALUE for all three deletions.
    if (delete_leaves_invalid_value) real_delete(-1, names);
}

// Run before each test by the fixture. The saved driver pointers are left alone, and so are the
// separate buffer and vertex-array logs further down, which their one test clears itself.
void reset_recorders() {
    get_error_calls = 0;
    queued_errors.clear();
    after_gen = AfterGen::Nothing;
    delete_leaves_invalid_value = false;
    generated.clear();
    deleted.clear();
}

class HandlesTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // The stand-in forwards to this, so it must be set before any GL call.
        real_get_error = get_error_.original();
        testing::clear_gl_errors();
        // After the clearing, so that the error reads it makes do not count.
        reset_recorders();
    }
    // Puts the bindings these tests touch back to 0, so that no deleted or leftover name stays
    // current.
    void TearDown() override {
        gl.BindTexture(GL_TEXTURE_2D, 0);
        gl.BindTexture(GL_TEXTURE_CUBE_MAP, 0);
        gl.BindVertexArray(0);
        gl.BindBuffer(GL_ARRAY_BUFFER, 0);
        testing::clear_gl_errors();
    }

    ScopedGlOverride<PFNGLGETERRORPROC> get_error_{gl.GetError, &queued_get_error};
};

TEST_F(HandlesTest, TextureSharedByTwoOwnersIsDeletedOnceByTheLast) {
    // Declared before the handles, so it is destroyed after them: even if an assertion leaves the
    // test early, their deletions still pass through the recorder.
    ScopedGlOverride<DeleteProc> del(gl.DeleteTextures, &recording_delete);
    real_delete = del.original();

    auto created = TextureRef::create(GL_TEXTURE_2D);
    ASSERT_TRUE(created.has_value());
    const GLuint name = created->name();
    // A generated name becomes a texture object when first bound.
    gl.BindTexture(GL_TEXTURE_2D, name);
    gl.BindTexture(GL_TEXTURE_2D, 0);

    struct Node {
        TextureRef texture;
    };
    // The optionals let each owner be dropped at a chosen point. The move must not add an owner:
    // the emptied *created lives on to the end of the test, yet the count below is 3, for creator,
    // first and second.
    std::optional<TextureRef> creator(std::move(*created));
    std::optional<Node> first(Node{*creator});
    std::optional<Node> second(Node{*creator});
    EXPECT_EQ(creator->use_count(), 3u);
    creator.reset();
    EXPECT_EQ(first->texture.use_count(), 2u);
    EXPECT_EQ(second->texture.name(), name);

    first.reset();
    EXPECT_EQ(second->texture.use_count(), 1u);
    EXPECT_TRUE(deleted.empty());
    EXPECT_EQ(gl.IsTexture(name), GL_TRUE);

    // The count goes from 1 to 0 here. Comparing the whole log with a single name also rules out a
    // second deletion.
    second.reset();
    EXPECT_EQ(deleted, std::vector<GLuint>{name});
    EXPECT_EQ(gl.IsTexture(name), GL_FALSE);
}

TEST_F(HandlesTest, CopyOfTextureRefBindsWithTheSameTarget) {
    auto created = TextureRef::create(GL_TEXTURE_CUBE_MAP);
    ASSERT_TRUE(created.has_value());
    const TextureRef copy = *created;
    EXPECT_EQ(copy.target(), GLenum{GL_TEXTURE_CUBE_MAP});
    EXPECT_EQ(copy.name(), created->name());

    gl.BindTexture(copy.target(), copy.name());
    EXPECT_EQ(gl.GetError(), GLenum{GL_NO_ERROR});
    // The query is by the cube-map binding, so it finds the name only if the copy carried the
    // cube-map target along with it.
    GLint bound = 0;
    gl.GetIntegerv(GL_TEXTURE_BINDING_CUBE_MAP, &bound);
    EXPECT_EQ(static_cast<GLuint>(bound), created->name());
}

TEST_F(HandlesTest, CreatorsBindNothing) {
    gl.BindTexture(GL_TEXTURE_2D, 0);
    auto texture = TextureRef::create(GL_TEXTURE_2D);
    auto vbo = VBORef::create();
    auto vao = VAORef::create();
    ASSERT_TRUE(texture && vbo && vao);
    EXPECT_NE(texture->name(), 0u);
    EXPECT_NE(vbo->name(), 0u);
    EXPECT_NE(vao->name(), 0u);
    EXPECT_EQ(texture->use_count(), 1u);
    const std::pair<GLenum, const char*> bindings[] = {{GL_TEXTURE_BINDING_2D, "texture"},
                                                       {GL_ARRAY_BUFFER_BINDING, "buffer"},
                                                       {GL_VERTEX_ARRAY_BINDING, "vertex array"}};
    for (const auto& [query, what] : bindings) {
        // Starts at -1, so that a query which writes nothing cannot pass for "nothing bound".
        GLint bound = -1;
        gl.GetIntegerv(query, &bound);
        EXPECT_EQ(bound, 0) << what;
    }
    // Nothing was bound, so none of the names is an object yet.
    EXPECT_EQ(gl.IsTexture(texture->name()), GL_FALSE);
    EXPECT_EQ(gl.IsBuffer(vbo->name()), GL_FALSE);
    EXPECT_EQ(gl.IsVertexArray(vao->name()), GL_FALSE);
}

// Separate recorders for the two deletions that run in one test.
DeleteProc real_delete_buffers = nullptr;
DeleteProc real_delete_arrays = nullptr;
// Buffers and vertex arrays draw their names from separate pools, so the same number can turn up
// in both; one joint log could not tell them apart.
std::vector<GLuint> deleted_buffers;
std::vector<GLuint> deleted_arrays;

void APIENTRY recording_delete_buffers(GLsizei n, const GLuint* names) {
    deleted_buffers.insert(deleted_buffers.end(), names, names + n);
    real_delete_buffers(n, names);
}

void APIENTRY recording_delete_arrays(GLsizei n, const GLuint* names) {
    deleted_arrays.insert(deleted_arrays.end(), names, names + n);
    real_delete_arrays(n, names);
}

TEST_F(HandlesTest, PerFrameVertexArraysAndBuffersLeaveNothingBehind) {
    constexpr std::size_t kFrames = 1000;
    ScopedGlOverride<DeleteProc> del_buffers(gl.DeleteBuffers, &recording_delete_buffers);
    ScopedGlOverride<DeleteProc> del_arrays(gl.DeleteVertexArrays, &recording_delete_arrays);
    real_delete_buffers = del_buffers.original();
    real_delete_arrays = del_arrays.original();
    // Cleared here because reset_recorders() does not cover these two logs.
    deleted_buffers.clear();
    deleted_arrays.clear();

    // The driver may hand out a deleted name again, so these sets can end up with fewer than
    // kFrames entries. The number of deletions is therefore checked frame by frame, and the sets
    // only compare which names were involved.
    std::set<GLuint> buffer_names;
    std::set<GLuint> array_names;
    for (std::size_t frame = 0; frame < kFrames; ++frame) {
        auto vao = VAORef::create();
        auto vbo = VBORef::create();
        ASSERT_TRUE(vao.has_value() && vbo.has_value()) << "frame " << frame;
        // Moved into optionals so that the release can be timed. The emptied vao and vbo are
        // destroyed at the end of the pass; a deletion from them would upset the log sizes checked
        // in the next frame.
        std::optional<VAORef> array(std::move(*vao));
        std::optional<VBORef> buffer(std::move(*vbo));
        array_names.insert(array->name());
        buffer_names.insert(buffer->name());
        // Bound once, so that each name really is an object.
        gl.BindVertexArray(array->name());
        gl.BindBuffer(GL_ARRAY_BUFFER, buffer->name());
        ASSERT_EQ(gl.IsVertexArray(array->name()), GL_TRUE);
        ASSERT_EQ(gl.IsBuffer(buffer->name()), GL_TRUE);
        gl.BindBuffer(GL_ARRAY_BUFFER, 0);
        gl.BindVertexArray(0);
        // As the frame drawing does: the buffer first, then the vertex array.
        buffer.reset();
        array.reset();
        // One deletion per frame and kind: after frame 0 each log holds 1 name, after frame 999 it
        // holds 1000.
        ASSERT_EQ(deleted_buffers.size(), frame + 1);
        ASSERT_EQ(deleted_arrays.size(), frame + 1);
    }
    EXPECT_EQ(std::set<GLuint>(deleted_buffers.begin(), deleted_buffers.end()), buffer_names);
    EXPECT_EQ(std::set<GLuint>(deleted_arrays.begin(), deleted_arrays.end()), array_names);
    for (const GLuint name : buffer_names) EXPECT_EQ(gl.IsBuffer(name), GL_FALSE) << name;
    for (const GLuint name : array_names) EXPECT_EQ(gl.IsVertexArray(name), GL_FALSE) << name;
}

// One creator, seen through the slots of its creation and deletion calls.
struct CreatorCase {
    const char* label;
    // Pointers to members of GlApi, so that a case can name the slot to override without touching
    // the gl table itself.
    GenProc GlApi::*gen;
    DeleteProc GlApi::*del;
    // Hides the handle type behind a plain function, which lets one table hold all three creators.
    kelvo::expected<GLuint, GlError> (*create)();
};

void PrintTo(const CreatorCase& c, std::ostream* os) {
    *os << c.label;
}

// The handle is local, so it is released on return, after its name has been copied out. The caller
// gets a number to compare with the logs, not a live GL name.
template <class Ref>
kelvo::expected<GLuint, GlError> create_ref() {
    auto ref = Ref::create();
    if (!ref) return kelvo::unexpected(ref.error());
    return ref->name();
}

// Written out because the texture creator needs a target, which create_ref has no way to pass.
kelvo::expected<GLuint, GlError> create_texture() {
    auto ref = TextureRef::create(GL_TEXTURE_2D);
    if (!ref) return kelvo::unexpected(ref.error());
    return ref->name();
}

// The order matters: failing_creator_cleanup<0>, <1> and <2> pick their entries by position.
const CreatorCase kCreators[] = {
    {"Texture", &GlApi::GenTextures, &GlApi::DeleteTextures, &create_texture},
    {"VBO", &GlApi::GenBuffers, &GlApi::DeleteBuffers, &create_ref<VBORef>},
    {"VAO", &GlApi::GenVertexArrays, &GlApi::DeleteVertexArrays, &create_ref<VAORef>},
};

// GoogleTest sets the parameter before it constructs the fixture, so the member initialisers may
// already call GetParam(). The recorders are in place from then on, but they can forward only once
// SetUp has stored the originals.
class CreatorTest : public HandlesTest, public ::testing::WithParamInterface<CreatorCase> {
  protected:
    void SetUp() override {
        HandlesTest::SetUp();
        real_gen = gen_.original();
        real_delete = del_.original();
    }
    ScopedGlOverride<GenProc> gen_{gl.*GetParam().gen, &recording_gen};
    ScopedGlOverride<DeleteProc> del_{gl.*GetParam().del, &recording_delete};
};

// The label becomes part of the test name, so it must be unique within its table and hold only
// letters, digits and underscores.
template <class Case>
std::string case_label(const ::testing::TestParamInfo<Case>& param) {
    return param.param.label;
}

TEST_P(CreatorTest, SuccessMakesOneNameAndOneCheckAndDeletesItOnRelease) {
    const auto name = GetParam().create();
    ASSERT_TRUE(name.has_value());
    EXPECT_EQ(generated, std::vector<GLuint>{*name});
    EXPECT_EQ(deleted, std::vector<GLuint>{*name});
    // The creation check and the release check.
    EXPECT_EQ(get_error_calls, 2);
}

// The creation check takes the queued code, then the deletion runs and its release check finds
// nothing: two reads in all. The error returned must be the one read before the clean-up.
TEST_P(CreatorTest, FakedErrorIsReturnedAfterTheCleanUpDeletion) {
    after_gen = AfterGen::FakeOutOfMemory;
    const auto name = GetParam().create();
    ASSERT_FALSE(name.has_value());
    EXPECT_EQ(name.error(), GlError{GL_OUT_OF_MEMORY});
    ASSERT_EQ(generated.size(), 1u);
    EXPECT_EQ(deleted, generated);
    EXPECT_EQ(get_error_calls, 2);
}

TEST_P(CreatorTest, RealErrorIsReturnedAfterTheCleanUpDeletion) {
    after_gen = AfterGen::RealInvalidValue;
    const auto name = GetParam().create();
    ASSERT_FALSE(name.has_value());
    EXPECT_EQ(name.error(), GlError{GL_INVALID_VALUE});
    ASSERT_EQ(generated.size(), 1u);
    EXPECT_EQ(deleted, generated);
}

INSTANTIATE_TEST_SUITE_P(Creators, CreatorTest, ::testing::ValuesIn(kCreators),
                         case_label<CreatorCase>);

// A release check failing during a creator's clean-up, or during the
// clean-up of a half-built program, ends the process with the handle's text.
struct ReleaseDeathCase {
    const char* label;
    void (*run)();
    const char* message;
};

void PrintTo(const ReleaseDeathCase& c, std::ostream* os) {
    *os << c.label;
}

// The index is a template argument, so that each instance is a plain void() function and fits
// ReleaseDeathCase::run.
template <std::size_t I>
void failing_creator_cleanup() {
    const CreatorCase& c = kCreators[I];
    ScopedGlOverride<GenProc> gen(gl.*c.gen, &recording_gen);
    ScopedGlOverride<DeleteProc> del(gl.*c.del, &recording_delete);
    real_gen = gen.original();
    real_delete = del.original();
    // Two errors are arranged. The first makes creation fail, and the creation check consumes it;
    // the second comes from the clean-up deletion. That is why the expected message names
    // GL_INVALID_VALUE and not GL_OUT_OF_MEMORY.
    after_gen = AfterGen::FakeOutOfMemory;
    delete_leaves_invalid_value = true;
    (void)c.create();
}

PFNGLDELETESHADERPROC real_delete_shader = nullptr;
PFNGLDELETEPROGRAMPROC real_delete_program = nullptr;

// An unknown name is a real GL_INVALID_VALUE for both deletions.
constexpr GLuint kNoSuchName = 0x7FFFFFF0;

// The handle's own name is deleted properly first; the second call then leaves the error for the
// release check to find.
void APIENTRY failing_delete_shader(GLuint name) {
    real_delete_shader(name);
    real_delete_shader(kNoSuchName);
}

void APIENTRY failing_delete_program(GLuint name) {
    real_delete_program(name);
    real_delete_program(kNoSuchName);
}

constexpr const char* kGoodVertex =
    "#version 330 core\nin vec3 position;\nvoid main() { gl_Position = vec4(position, 1.0); }\n";
constexpr const char* kGoodFragment =
    "#version 330 core\nout vec4 color;\nvoid main() { color = vec4(1.0); }\n";
// Uses an undeclared name, so compilation fails and the builder has to delete the shader it made.
constexpr const char* kBadVertex = "#version 330 core\nvoid main() { gl_Position = nope; }\n";

void failing_shader_cleanup() {
    ScopedGlOverride<PFNGLDELETESHADERPROC> del(gl.DeleteShader, &failing_delete_shader);
    real_delete_shader = del.original();
    (void)Program::create(kBadVertex, kGoodFragment);
}

void failing_program_release() {
    // A successful build deletes no program, so only the release below fails.
    ScopedGlOverride<PFNGLDELETEPROGRAMPROC> del(gl.DeleteProgram, &failing_delete_program);
    real_delete_program = del.original();
    const auto program = Program::create(kGoodVertex, kGoodFragment);
    if (!program) std::_Exit(2);  // not the death looked for
}

class HandleReleaseDeathTest : public HandlesTest,
                               public ::testing::WithParamInterface<ReleaseDeathCase> {};

TEST_P(HandleReleaseDeathTest, FailingReleaseCheckStopsWithTheHandleMessage) {
    // Exit code 1 belongs to the release check; failing_program_release uses 2 for a build that
    // did not work, so the two cannot be confused.
    KELVO_EXPECT_EXIT(GetParam().run(), ::testing::ExitedWithCode(1), GetParam().message);
}

INSTANTIATE_TEST_SUITE_P(
    Handles, HandleReleaseDeathTest,
    ::testing::Values(ReleaseDeathCase{"Shader", &failing_shader_cleanup,
                                       "DeleteShader returned: GL_INVALID_VALUE"},
                      ReleaseDeathCase{"Program", &failing_program_release,
                                       "DeleteProgram returned: GL_INVALID_VALUE"},
                      ReleaseDeathCase{"Texture", &failing_creator_cleanup<0>,
                                       "DeleteTextures returned: GL_INVALID_VALUE"},
                      ReleaseDeathCase{"VBO", &failing_creator_cleanup<1>,
                                       "VBO DeleteBuffers returned: GL_INVALID_VALUE"},
                      ReleaseDeathCase{"VAO", &failing_creator_cleanup<2>,
                                       "VAO DeleteVertexArrays returned: GL_INVALID_VALUE"}),
    case_label<ReleaseDeathCase>);

}  // namespace
}  // namespace kelvo
