#include "gl/gl_util.hpp"

#include <gtest/gtest.h>

#include <deque>
#include <ostream>
#include <string>
#include <string_view>

#include "death_test.hpp"
#include "gl/gl_api.hpp"
#include "gl_test.hpp"

namespace kelvo {
namespace {

using testing::ScopedGlOverride;

using testing::get_error_calls;
using testing::queued_errors;
using testing::queued_get_error;
using testing::real_get_error;

class GlErrorTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // The stand-in forwards to this, so it must be set before any GL call.
        real_get_error = get_error_.original();
        testing::clear_gl_errors();
        // Zeroed after the clearing, so that calls made while clearing are not counted against the
        // test.
        get_error_calls = 0;
        queued_errors.clear();
    }
    void TearDown() override { testing::clear_gl_errors(); }

    ScopedGlOverride<PFNGLGETERRORPROC> get_error_{gl.GetError, &queued_get_error};
};

// A real GL_INVALID_ENUM: no such texture target.
void provoke_invalid_enum() {
    gl.BindTexture(0x1234u, 0);
}
// A real GL_INVALID_VALUE: a negative count.
void provoke_invalid_value() {
    GLuint name = 0;
    gl.GenTextures(-1, &name);
}

struct NameCase {
    GLenum code;
    std::string_view name;
};

void PrintTo(const NameCase& c, std::ostream* os) {
    *os << std::hex << "0x" << c.code;
}

class GlErrorNameTest : public ::testing::TestWithParam<NameCase> {};

TEST_P(GlErrorNameTest, NamesTheCode) {
    EXPECT_EQ(gl_error_name(GetParam().code), GetParam().name);
}

// The named codes run without a gap from 0x0500 to 0x0506. In unsigned arithmetic 0x04FF - 0x0500
// gives 0xFFFFFFFF, not -1, so a lookup by offset has to refuse huge offsets as well as 7.
INSTANTIATE_TEST_SUITE_P(
    Table, GlErrorNameTest,
    ::testing::Values(NameCase{0x0500, "GL_INVALID_ENUM"}, NameCase{0x0501, "GL_INVALID_VALUE"},
                      NameCase{0x0502, "GL_INVALID_OPERATION"},
                      NameCase{0x0503, "GL_STACK_OVERFLOW"}, NameCase{0x0504, "GL_STACK_UNDERFLOW"},
                      NameCase{0x0505, "GL_OUT_OF_MEMORY"},
                      NameCase{0x0506, "GL_INVALID_FRAMEBUFFER_OPERATION"},
                      // Neighbours of the table, and codes below 0x0500 that wrap.
                      NameCase{0x04FF, "Invalid error code"},
                      NameCase{0x0507, "Invalid error code"}, NameCase{0, "Invalid error code"},
                      NameCase{0xFFFFFFFF, "Invalid error code"}));

TEST_F(GlErrorTest, CheckSucceedsWithOneGetErrorWhenNothingIsPending) {
    EXPECT_TRUE(check_gl_error().has_value());
    EXPECT_EQ(get_error_calls, 1);
}

TEST_F(GlErrorTest, CheckReportsARealErrorWithOneGetError) {
    provoke_invalid_enum();
    const auto checked = check_gl_error();
    ASSERT_FALSE(checked.has_value());
    EXPECT_EQ(checked.error(), GlError{GL_INVALID_ENUM});
    EXPECT_EQ(get_error_calls, 1);
    // The one check took the flag away.
    EXPECT_TRUE(check_gl_error().has_value());
}

TEST_F(GlErrorTest, TwoPendingErrorsAreReportedByTwoSuccessiveChecks) {
    // Queued rather than provoked: a driver may keep a single flag, while the queue holds both
    // codes in order.
    queued_errors = {GL_INVALID_ENUM, GL_OUT_OF_MEMORY};
    const auto first = check_gl_error();
    ASSERT_FALSE(first.has_value());
    EXPECT_EQ(first.error(), GlError{GL_INVALID_ENUM});
    EXPECT_EQ(get_error_calls, 1);

    const auto second = check_gl_error();
    ASSERT_FALSE(second.has_value());
    EXPECT_EQ(second.error(), GlError{GL_OUT_OF_MEMORY});
    EXPECT_EQ(get_error_calls, 2);

    EXPECT_TRUE(check_gl_error().has_value());
    EXPECT_EQ(get_error_calls, 3);
}

// With a real driver: the first check gives the first error and nothing more.
// Whether the second survives depends on the driver (Mesa keeps one flag), so
// only "at most one per check, in order" is asserted.
TEST_F(GlErrorTest, TwoRealErrorsAreNotDrainedByOneCheck) {
    provoke_invalid_enum();
    provoke_invalid_value();
    const auto first = check_gl_error();
    ASSERT_FALSE(first.has_value());
    EXPECT_EQ(first.error(), GlError{GL_INVALID_ENUM});
    const auto second = check_gl_error();
    // Both outcomes are accepted, but a second error must be the later one. The third check must
    // find nothing either way.
    if (!second) {
        EXPECT_EQ(second.error(), GlError{GL_INVALID_VALUE});
    }
    EXPECT_TRUE(check_gl_error().has_value());
    EXPECT_EQ(get_error_calls, 3);
}

TEST_F(GlErrorTest, PassingReleaseCheckUsesOneGetErrorAndReturns) {
    release_check("Unused returned: ");
    EXPECT_EQ(get_error_calls, 1);
}

using ReleaseCheckDeathTest = GlErrorTest;

// GoogleTest runs suites whose names end in DeathTest before the others, hence the second name for
// the same fixture.
TEST_F(ReleaseCheckDeathTest, FailingReleaseCheckStopsWithMessageAndName) {
    KELVO_EXPECT_EXIT(
        {
            provoke_invalid_value();
            release_check("Something returned: ");
        },
        ::testing::ExitedWithCode(1), "Something returned: GL_INVALID_VALUE");
}

// 0x0507 is one past the last named code, so it is queued. The process must still stop, with the
// fallback text in place of a name.
TEST_F(ReleaseCheckDeathTest, UnknownCodeStopsWithInvalidErrorCode) {
    KELVO_EXPECT_EXIT(
        {
            queued_errors = {0x0507};
            release_check("Something returned: ");
        },
        ::testing::ExitedWithCode(1), "Something returned: Invalid error code");
}

struct CStringCase {
    std::string_view text;
    bool ok;
    std::size_t zero_at;
};

void PrintTo(const CStringCase& c, std::ostream* os) {
    *os << '"' << std::string(c.text) << "\" (" << c.text.size() << " bytes)";
}

class ToCStringTest : public ::testing::TestWithParam<CStringCase> {};

TEST_P(ToCStringTest, CopiesOrFindsTheFirstZero) {
    const CStringCase& c = GetParam();
    const auto copy = to_c_string(c.text);
    ASSERT_EQ(copy.has_value(), c.ok);
    if (c.ok) {
        EXPECT_EQ(std::string_view(copy->c_str()), c.text);
        EXPECT_EQ(copy->c_str()[c.text.size()], '\0');
    } else {
        EXPECT_EQ(copy.error(), c.zero_at);
    }
}

using namespace std::string_view_literals;

// The sv suffix keeps the zeros: a view built from a plain literal ends at the first one, which
// would leave "\0" empty. "ab\0c\0"sv has five bytes with zeros at 2 and 4, and the expected error
// is 2.
INSTANTIATE_TEST_SUITE_P(Table, ToCStringTest,
                         ::testing::Values(CStringCase{"", true, 0},
                                           CStringCase{"position", true, 0},
                                           CStringCase{"\0"sv, false, 0},
                                           CStringCase{"ab\0c\0"sv, false, 2},
                                           CStringCase{"view\0"sv, false, 4}));

}  // namespace
}  // namespace kelvo
