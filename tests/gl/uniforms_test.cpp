/*
 * Checks setup_uniforms by running it on a real linked program and reading the results back
 * through GL. The fixture builds and binds the program, then each test passes a list of entries
 * and inspects uniform values, texture bindings and the active unit. Where the sequence of GL
 * calls matters, a test starts a log that swaps entries of the global `gl` table for forwarding
 * functions, which append their names to the shared `calls` list. The same log can make a chosen
 * glGetError call report an error, which is how each check is shown to end the call. Set-up and
 * read-back helpers go through the same table, so they must run before the log starts or after it
 * is reset.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <memory>
#include <optional>
#include <ostream>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "base/expected.hpp"
#include "gl/gl_api.hpp"
#include "gl/gl_util.hpp"
#include "gl/shader.hpp"
#include "gl/texture.hpp"
#include "gl_test.hpp"

namespace kelvo {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using testing::ScopedGlOverride;
using namespace std::string_view_literals;

// Every uniform kind, each one used so that none is dropped by the compiler.
constexpr std::string_view kVertex = R"(#version 330 core
in vec3 position;
uniform float u_float;
uniform vec2 u_vec2;
uniform vec3 u_vec3;
uniform vec4 u_vec4;
uniform mat2 u_mat2;
uniform mat3 u_mat3;
uniform mat4 u_mat4;
out vec4 tint;
void main() {
    vec2 a = u_mat2 * u_vec2;
    vec3 b = u_mat3 * u_vec3;
    tint = vec4(a, b.x + u_float, b.y + b.z) + u_vec4;
    gl_Position = u_mat4 * vec4(position, 1.0);
}
)";

// Both samplers and the incoming `tint` feed the output, so the linker keeps tex0, tex1 and the
// vertex uniforms behind `tint` active. A uniform that did not affect the result could be dropped
// and its lookup would give -1.
constexpr std::string_view kFragment = R"(#version 330 core
in vec4 tint;
uniform sampler2D tex0;
uniform sampler2D tex1;
out vec4 color;
void main() { color = tint * texture(tex0, vec2(0.5)) * texture(tex1, vec2(0.5)); }
)";

// The names of the GL calls made while a log is being kept, in order.
std::vector<std::string_view> calls;

// Lets a string literal be a template argument, so each logged entry carries its name at compile
// time.
template <std::size_t N>
struct Label {
    // Must stay public: a class type used as a template parameter may have no private members.
    char text[N];
    constexpr Label(const char (&s)[N]) { std::copy_n(s, N, text); }
    // Leaves out the terminating zero: "Uniform1fv" gives N = 11 and a view of 10 characters. The
    // view points into a template parameter object with static storage, so names in `calls` stay
    // valid after the log is gone.
    constexpr std::string_view view() const { return {text, N - 1}; }
};

// A logging stand-in for the entry at `Slot`; forwards to the original.
template <auto Slot, Label Name, class F = std::remove_reference_t<decltype(gl.*Slot)>>
struct Logged;

// Splits the function pointer type into its result and arguments, so that `call` gets exactly the
// signature of the table entry it replaces.
template <auto Slot, Label Name, class R, class... A>
struct Logged<Slot, Name, R(APIENTRYP)(A...)> {
    // One pointer per Slot and Name pair, so entries with the same signature, such as Uniform1fv
    // and Uniform2fv, do not share it. It must be set before `call` is reached through the table.
    static inline R(APIENTRYP real)(A...) = nullptr;
    static R APIENTRY call(A... args) {
        calls.push_back(Name.view());
        return real(args...);
    }
};

// glGetError is logged too; the call numbered fail_at_call returns fail_code.
PFNGLGETERRORPROC real_get_error = nullptr;
// Counts from 1, because the increment in logged_get_error comes before the comparison. A
// fail_at_call of 0 therefore matches no call and leaves the real results alone.
int get_error_calls = 0;
int fail_at_call = 0;
GLenum fail_code = GL_OUT_OF_MEMORY;

// A forced failure returns without asking GL, so any error GL has really recorded stays pending.
GLenum APIENTRY logged_get_error() {
    calls.push_back("GetError");
    if (++get_error_calls == fail_at_call) return fail_code;
    return real_get_error();
}

// Every entry that setup_uniforms may call, logged for the lifetime of this.
class CallLog {
  public:
    // Installs the replacements and resets the shared log state. Because the counters and
    // fail_code are reset here, a test that wants a forced failure must set them after
    // start_log().
    CallLog() {
        watch<&GlApi::GetUniformLocation, "GetUniformLocation">();
        watch<&GlApi::Uniform1fv, "Uniform1fv">();
        watch<&GlApi::Uniform2fv, "Uniform2fv">();
        watch<&GlApi::Uniform3fv, "Uniform3fv">();
        watch<&GlApi::Uniform4fv, "Uniform4fv">();
        watch<&GlApi::UniformMatrix2fv, "UniformMatrix2fv">();
        watch<&GlApi::UniformMatrix3fv, "UniformMatrix3fv">();
        watch<&GlApi::UniformMatrix4fv, "UniformMatrix4fv">();
        watch<&GlApi::ActiveTexture, "ActiveTexture">();
        watch<&GlApi::BindTexture, "BindTexture">();
        watch<&GlApi::Uniform1i, "Uniform1i">();
        auto get_error =
            std::make_shared<ScopedGlOverride<PFNGLGETERRORPROC>>(gl.GetError, &logged_get_error);
        // The replacement is already in the table at this point, so no glGetError call may come
        // between the override and this assignment.
        real_get_error = get_error->original();
        overrides_.push_back(std::move(get_error));
        calls.clear();
        get_error_calls = 0;
        fail_at_call = 0;
        fail_code = GL_OUT_OF_MEMORY;
    }

  private:
    template <auto Slot, Label Name>
    void watch() {
        using L = Logged<Slot, Name>;
        using F = std::remove_reference_t<decltype(gl.*Slot)>;
        // `gl.*Slot` is the table entry itself, taken as an lvalue. That is also why the type F
        // above needs its reference removed.
        auto o = std::make_shared<ScopedGlOverride<F>>(gl.*Slot, &L::call);
        L::real = o->original();
        overrides_.push_back(std::move(o));
    }
    // The overrides have different types, one per function signature. shared_ptr<void> can hold
    // them together and still run the right destructor for each, because the deleter is fixed when
    // make_shared creates the object.
    std::vector<std::shared_ptr<void>> overrides_;
};

class UniformsTest : public ::testing::Test {
  protected:
    // Old errors are cleared first, so the last assertion reports only errors from the calls made
    // here. The program is made current because glUniform calls write to the current program.
    void SetUp() override {
        testing::clear_gl_errors();
        auto created = Program::create(kVertex, kFragment);
        ASSERT_TRUE(created.has_value()) << created.error();
        program_.emplace(std::move(*created));
        gl.UseProgram(program_->name());
        gl.ActiveTexture(GL_TEXTURE0);
        ASSERT_EQ(gl.GetError(), GLenum{GL_NO_ERROR});
    }
    // The log goes first, so that clean-up runs on the original entries. Units 0 to 3 cover those
    // the tests select or bind. The program is unbound before it is destroyed, since GL puts off
    // deleting a program that is still current. This also works when SetUp stopped early, as
    // resetting an empty optional does nothing.
    void TearDown() override {
        log_.reset();
        for (GLenum unit = 0; unit < 4; ++unit) {
            gl.ActiveTexture(GL_TEXTURE0 + unit);
            gl.BindTexture(GL_TEXTURE_2D, 0);
        }
        gl.ActiveTexture(GL_TEXTURE0);
        gl.UseProgram(0);
        program_.reset();
        testing::clear_gl_errors();
    }

    // Starts logging; the set-up calls of a test are not logged.
    void start_log() { log_.emplace(); }

    kelvo::expected<void, GlError> setup(std::span<const UniformEntry> entries) {
        return setup_uniforms(entries, *program_);
    }

    // Calls through the table, so while a log is active the lookup would be added to `calls`. The
    // read-back helpers below use it and share this limit.
    GLint location(const char* name) const { return gl.GetUniformLocation(program_->name(), name); }
    // Reads into room for 16 floats, the size of a mat4, and returns the first `count`, which must
    // not exceed 16. GL writes as many values as the uniform's type has.
    std::vector<float> floats(const char* name, std::size_t count) const {
        std::array<float, 16> values{};
        gl.GetUniformfv(program_->name(), location(name), values.data());
        return {values.begin(), values.begin() + static_cast<std::ptrdiff_t>(count)};
    }
    GLint integer(const char* name) const {
        // Starts at -1 so that a read that fails cannot pass for unit 0.
        GLint value = -1;
        gl.GetUniformiv(program_->name(), location(name), &value);
        return value;
    }
    // Returns the enum, such as GL_TEXTURE1, and not the index 1.
    static GLenum active_unit() {
        GLint unit = 0;
        gl.GetIntegerv(GL_ACTIVE_TEXTURE, &unit);
        return static_cast<GLenum>(unit);
    }
    // Takes a unit index and leaves that unit active, so a test must check active_unit() before
    // calling this.
    static GLuint bound_2d(GLenum unit) {
        gl.ActiveTexture(GL_TEXTURE0 + unit);
        GLint name = 0;
        gl.GetIntegerv(GL_TEXTURE_BINDING_2D, &name);
        return static_cast<GLuint>(name);
    }
    // Uses EXPECT because the ASSERT macros return without a value and so only work in functions
    // returning void.
    static TextureRef texture_2d() {
        auto t = TextureRef::create(GL_TEXTURE_2D);
        EXPECT_TRUE(t.has_value());
        return std::move(*t);
    }

    std::optional<Program> program_;
    // Empty until start_log(). Resetting it ends the logging but keeps `calls`, which is cleared
    // only when the next log starts.
    std::optional<CallLog> log_;
};

// Copies n consecutive floats. Given the address of a glm matrix's first element, it yields the
// columns one after another.
std::vector<float> floats_of(const float* p, std::size_t n) {
    return {p, p + n};
}

TEST_F(UniformsTest, AllEightKindsReadBackWithTheirValues) {
    const float f = 1.5f;
    const glm::vec2 v2(2, 3);
    const glm::vec3 v3(4, 5, 6);
    const glm::vec4 v4(7, 8, 9, 10);
    // No two elements alike, so that a transposed upload would show.
    glm::mat2 m2;
    glm::mat3 m3;
    glm::mat4 m4;
    float next = 11;
    // Filled column by column: m2 gets columns (11, 12) and (13, 14), m3 goes on with 15 to 23 and
    // m4 with 24 to 39. A transposed m2 would read back as 11, 13, 12, 14.
    for (int c = 0; c < 2; ++c)
        for (int r = 0; r < 2; ++r) m2[c][r] = next++;
    for (int c = 0; c < 3; ++c)
        for (int r = 0; r < 3; ++r) m3[c][r] = next++;
    for (int c = 0; c < 4; ++c)
        for (int r = 0; r < 4; ++r) m4[c][r] = next++;
    const TextureRef texture = texture_2d();
    // A sampler starts out at 0, which is also the expected result, so another value is set first
    // to prove that the upload happens.
    gl.Uniform1i(location("tex0"), 3);

    const UniformEntry entries[] = {
        {"u_float", UniformValue::float1(f)}, {"u_vec2", UniformValue::vec2(v2)},
        {"u_vec3", UniformValue::vec3(v3)},   {"u_vec4", UniformValue::vec4(v4)},
        {"u_mat2", UniformValue::mat2(m2)},   {"u_mat3", UniformValue::mat3(m3)},
        {"u_mat4", UniformValue::mat4(m4)},   {"tex0", UniformValue::texture_unit(texture)},
    };
    ASSERT_TRUE(setup(entries).has_value());

    struct Expected {
        const char* name;
        std::vector<float> values;
    };
    // GL reads matrices back column by column, as they were given.
    const Expected expected[] = {
        {"u_float", {1.5f}},
        {"u_vec2", {2, 3}},
        {"u_vec3", {4, 5, 6}},
        {"u_vec4", {7, 8, 9, 10}},
        {"u_mat2", floats_of(&m2[0][0], 4)},
        {"u_mat3", floats_of(&m3[0][0], 9)},
        {"u_mat4", floats_of(&m4[0][0], 16)},
    };
    // Pins the column order of the expected data itself, so that the loop below does not rest on
    // floats_of alone.
    EXPECT_EQ(expected[4].values, (std::vector<float>{11, 12, 13, 14}));
    for (const Expected& e : expected) {
        EXPECT_EQ(floats(e.name, e.values.size()), e.values) << e.name;
    }
    EXPECT_EQ(integer("tex0"), 0);
    EXPECT_EQ(bound_2d(0), texture.name());
}

// The one upload call of each kind, checked once with the entry check.
struct KindCase {
    const char* uniform;
    UniformValue::Kind kind;
    std::string_view call;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// KindCase. Without it, failures would print the raw bytes of the case.
void PrintTo(const KindCase& c, std::ostream* os) {
    *os << c.uniform;
}

class UniformKindTest : public UniformsTest, public ::testing::WithParamInterface<KindCase> {};

TEST_P(UniformKindTest, MakesItsCallBetweenTheLookupAndTheEntryCheck) {
    // Sixteen floats are enough for the largest kind, so one array serves every case.
    const std::array<float, 16> values{};
    const UniformEntry entry{GetParam().uniform, UniformValue{GetParam().kind, values.data()}};
    start_log();
    ASSERT_TRUE(setup({&entry, 1}).has_value());
    EXPECT_THAT(calls, ElementsAre("GetUniformLocation", "GetError", GetParam().call, "GetError"));
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, UniformKindTest,
    ::testing::Values(KindCase{"u_float", UniformValue::Kind::Float, "Uniform1fv"},
                      KindCase{"u_vec2", UniformValue::Kind::Vec2, "Uniform2fv"},
                      KindCase{"u_vec3", UniformValue::Kind::Vec3, "Uniform3fv"},
                      KindCase{"u_vec4", UniformValue::Kind::Vec4, "Uniform4fv"},
                      KindCase{"u_mat2", UniformValue::Kind::Mat2, "UniformMatrix2fv"},
                      KindCase{"u_mat3", UniformValue::Kind::Mat3, "UniformMatrix3fv"},
                      KindCase{"u_mat4", UniformValue::Kind::Mat4, "UniformMatrix4fv"}),
    [](const ::testing::TestParamInfo<KindCase>& param) {
        // GoogleTest accepts only letters, digits and underscores in these names, and each must be
        // unique. The uniform names meet both rules.
        return std::string(param.param.uniform);
    });

TEST_F(UniformsTest, TwoTexturesTakeUnitsZeroAndOneInListOrder) {
    const TextureRef first = texture_2d();
    const TextureRef second = texture_2d();
    // Starts from a unit that neither texture should get, so the result cannot come from the state
    // left before the call.
    gl.ActiveTexture(GL_TEXTURE3);
    const UniformEntry entries[] = {
        {"tex0", UniformValue::texture_unit(first)},
        {"tex1", UniformValue::texture_unit(second)},
    };
    ASSERT_TRUE(setup(entries).has_value());
    EXPECT_EQ(active_unit(), GLenum{GL_TEXTURE1});
    EXPECT_EQ(bound_2d(0), first.name());
    EXPECT_EQ(bound_2d(1), second.name());
    EXPECT_EQ(integer("tex0"), 0);
    EXPECT_EQ(integer("tex1"), 1);
}

TEST_F(UniformsTest, UnitsStartAtZeroAgainOnEveryCall) {
    const TextureRef first = texture_2d();
    const TextureRef second = texture_2d();
    const UniformEntry one[] = {{"tex0", UniformValue::texture_unit(first)}};
    const UniformEntry other[] = {{"tex1", UniformValue::texture_unit(second)}};
    ASSERT_TRUE(setup(one).has_value());
    ASSERT_TRUE(setup(other).has_value());
    // The second call starts counting afresh, so its texture replaces the first one on unit 0.
    // tex0 still holds the 0 from the first call, and both samplers now point at the same unit.
    EXPECT_EQ(active_unit(), GLenum{GL_TEXTURE0});
    EXPECT_EQ(bound_2d(0), second.name());
    EXPECT_EQ(integer("tex0"), 0);
    EXPECT_EQ(integer("tex1"), 0);
}

// The bad name sits between two good entries: the one before it must be uploaded, while the one
// after it must be left untouched.
TEST_F(UniformsTest, ZeroByteInANameStopsThereWithInvalidOperation) {
    const std::array<float, 3> zeros{};
    gl.Uniform1fv(location("u_float"), 1, zeros.data());
    gl.Uniform2fv(location("u_vec2"), 1, zeros.data());
    gl.Uniform3fv(location("u_vec3"), 1, zeros.data());
    const float f = 1.5f;
    const glm::vec2 v2(2, 3);
    const glm::vec3 v3(4, 5, 6);
    // Cut at the zero, the name would be a real uniform.
    const UniformEntry entries[] = {
        {"u_float", UniformValue::float1(f)},
        {"u_vec2\0"sv, UniformValue::vec2(v2)},
        {"u_vec3", UniformValue::vec3(v3)},
    };
    start_log();
    const auto result = setup(entries);
    log_.reset();
    ASSERT_FALSE(result.has_value());
    // 1282 is GL_INVALID_OPERATION. The log shows no GL call for the second entry, so the code
    // comes from the name check and not from glGetError.
    EXPECT_EQ(result.error(), GlError{1282});
    EXPECT_THAT(calls, ElementsAre("GetUniformLocation", "GetError", "Uniform1fv", "GetError"));
    EXPECT_EQ(floats("u_float", 1), std::vector<float>{1.5f});
    EXPECT_EQ(floats("u_vec2", 2), (std::vector<float>{0, 0}));
    EXPECT_EQ(floats("u_vec3", 3), (std::vector<float>{0, 0, 0}));
}

TEST_F(UniformsTest, TextureOfAnotherTargetFailsAtItsBindWithoutItsUniform) {
    const TextureRef good = texture_2d();
    auto created = TextureRef::create(GL_TEXTURE_CUBE_MAP);
    ASSERT_TRUE(created.has_value());
    // The reference still carries the cube map target while its name becomes a 2D texture below.
    // Binding it to its own target is then an invalid operation in GL.
    const TextureRef wrong = std::move(*created);
    // The first bind makes the name a 2D texture for good.
    gl.BindTexture(GL_TEXTURE_2D, wrong.name());
    gl.BindTexture(GL_TEXTURE_2D, 0);
    // Differs from both the default 0 and the unit 1 this entry would get, so reading 3 back shows
    // that the sampler was not written.
    gl.Uniform1i(location("tex1"), 3);
    const UniformEntry entries[] = {
        {"tex0", UniformValue::texture_unit(good)},
        {"tex1", UniformValue::texture_unit(wrong)},
    };
    start_log();
    const auto result = setup(entries);
    log_.reset();
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error(), GlError{GL_INVALID_OPERATION});
    // The first entry accounts for nine calls, ending with the check after Uniform1i and the entry
    // check. The second adds six and stops at the check after its BindTexture.
    EXPECT_THAT(calls, ElementsAre("GetUniformLocation", "GetError", "ActiveTexture", "GetError",
                                   "BindTexture", "GetError", "Uniform1i", "GetError", "GetError",
                                   "GetUniformLocation", "GetError", "ActiveTexture", "GetError",
                                   "BindTexture", "GetError"));
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "Uniform1i"), 1);
    // Left at the failing entry's unit: the first entry used up unit 0.
    EXPECT_EQ(active_unit(), GLenum{GL_TEXTURE1});
    EXPECT_EQ(integer("tex0"), 0);
    EXPECT_EQ(integer("tex1"), 3);
    EXPECT_EQ(bound_2d(1), 0u);
}

TEST_F(UniformsTest, EmptyListMakesNoGlCall) {
    gl.ActiveTexture(GL_TEXTURE2);
    start_log();
    const auto result = setup({});
    log_.reset();
    EXPECT_TRUE(result.has_value());
    EXPECT_THAT(calls, ::testing::IsEmpty());
    // With no entries the active unit is not even moved back to unit 0.
    EXPECT_EQ(active_unit(), GLenum{GL_TEXTURE2});
}

TEST_F(UniformsTest, UnusedNamesSucceedAndATextureStillUsesUpItsUnit) {
    const TextureRef first = texture_2d();
    const TextureRef second = texture_2d();
    const glm::vec3 v3(4, 5, 6);
    // GL ignores uploads to location -1 without raising an error, which is why unused names can
    // succeed.
    ASSERT_EQ(location("not_a_uniform"), -1);
    const UniformEntry entries[] = {
        {"not_a_uniform", UniformValue::vec3(v3)},
        {"not_a_sampler", UniformValue::texture_unit(first)},
        {"tex1", UniformValue::texture_unit(second)},
    };
    ASSERT_TRUE(setup(entries).has_value());
    EXPECT_EQ(active_unit(), GLenum{GL_TEXTURE1});
    // The texture under the unknown name is still bound to unit 0, so tex1 gets unit 1.
    EXPECT_EQ(bound_2d(0), first.name());
    EXPECT_EQ(bound_2d(1), second.name());
    EXPECT_EQ(integer("tex1"), 1);
}

// A Vec3 and a Texture entry: one check after every call, plus the check
// after each entry.
const std::vector<std::string_view> kVec3AndTextureCalls = {
    "GetUniformLocation", "GetError",  "Uniform3fv",    "GetError",  // Vec3
    "GetUniformLocation", "GetError",  "ActiveTexture", "GetError", "BindTexture",
    "GetError",           "Uniform1i", "GetError",      "GetError",  // Texture
};

TEST_F(UniformsTest, OneGetErrorPerCallAndOnePerEntry) {
    const TextureRef texture = texture_2d();
    const glm::vec3 v3(4, 5, 6);
    const UniformEntry entries[] = {
        {"u_vec3", UniformValue::vec3(v3)},
        {"tex0", UniformValue::texture_unit(texture)},
    };
    start_log();
    ASSERT_TRUE(setup(entries).has_value());
    EXPECT_THAT(calls, ElementsAreArray(kVec3AndTextureCalls));
    // Two checks for the Vec3 entry and five for the texture entry.
    EXPECT_EQ(get_error_calls, 7);
}

// The parameter is the number of the glGetError call that fails, counted from 1 over the whole
// setup.
class FailingCheckTest : public UniformsTest, public ::testing::WithParamInterface<int> {};

TEST_P(FailingCheckTest, EndsTheCallWithTheCodeOfThatCheck) {
    const TextureRef texture = texture_2d();
    const glm::vec3 v3(4, 5, 6);
    const UniformEntry entries[] = {
        {"u_vec3", UniformValue::vec3(v3)},
        {"tex0", UniformValue::texture_unit(texture)},
    };
    start_log();
    fail_at_call = GetParam();
    // Differs from the default fail_code, so the result must have come from this setting.
    fail_code = GL_INVALID_VALUE;
    const auto result = setup(entries);
    log_.reset();
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error(), GlError{GL_INVALID_VALUE});
    // The calls up to and including the failing check, and nothing after.
    auto end = kVec3AndTextureCalls.begin();
    // `end` moves on after the body has run, so it finishes one past the failing check. For
    // parameter 2 it stops after the four Vec3 names; for 7 it reaches the end of the list.
    for (int seen = 0; seen < GetParam(); ++end) {
        if (*end == "GetError") ++seen;
    }
    EXPECT_THAT(calls, ElementsAreArray(kVec3AndTextureCalls.begin(), end));
}

// Range leaves out its upper bound, giving 1 to 7, one case per check in kVec3AndTextureCalls. If
// that list gains or loses a check, this range and the count in the test above must change too.
INSTANTIATE_TEST_SUITE_P(Checks, FailingCheckTest, ::testing::Range(1, 8));

}  // namespace
}  // namespace kelvo
