/*
 * Compares the report on an OpenGL context and the line on a display mode with exact expected
 * text. The report is built from attributes fetched through a function pointer, so the tests pass
 * in a fake reader that answers from one shared description and logs each attribute asked for. A
 * helper sets the description and clears the log before each report, so the log belongs to the
 * latest report only. The tests check the text or the error and then the log, which shows the
 * order of the reads and where a failure stopped them.
 */
#include "app/context_report.hpp"

#include <SDL.h>
#include <gtest/gtest.h>

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "base/expected.hpp"

namespace kelvo {
namespace {

// What the fake SDL_GL_GetAttribute reports. A plain function pointer is
// required, so the fake reads this file-level state.
struct FakeContext {
    // Test cases fill these members by position, so a new or moved member shifts the values in
    // their braced lists. For example {SDL_GL_CONTEXT_PROFILE_ES, 0, 3, 2, {}, ""} is an ES 3.2
    // context without flags whose reads all succeed.
    int profile_mask = SDL_GL_CONTEXT_PROFILE_CORE;
    int flags = 0;
    int major = 3;
    int minor = 3;
    std::optional<SDL_GLattr> failing;  // this attribute's read fails
    const char* error = "";
};

// This is overwritten and the log below is emptied by report_for, so no case sees what an earlier
// one left.
FakeContext fake;
std::vector<SDL_GLattr> reads;  // every attribute asked for, in order

// Follows the contract of SDL_GL_GetAttribute: 0 with the value stored, or a negative result with
// the reason left in SDL's error text.
int fake_read(SDL_GLattr attribute, int* value) {
    // Logged before the failure check, so a read that fails is counted too.
    reads.push_back(attribute);
    // An empty optional equals no attribute, so this branch is not taken while failing is unset.
    if (fake.failing == attribute) {
        SDL_SetError("%s", fake.error);
        *value = 12345;  // garbage that must not be used
        return -1;
    }
    switch (attribute) {
        case SDL_GL_CONTEXT_PROFILE_MASK:
            *value = fake.profile_mask;
            return 0;
        case SDL_GL_CONTEXT_FLAGS:
            *value = fake.flags;
            return 0;
        case SDL_GL_CONTEXT_MAJOR_VERSION:
            *value = fake.major;
            return 0;
        case SDL_GL_CONTEXT_MINOR_VERSION:
            *value = fake.minor;
            return 0;
        default:
            // ADD_FAILURE marks the test as failed but does not return, so the code under test is
            // also told that the read failed.
            ADD_FAILURE() << "unexpected attribute " << static_cast<int>(attribute);
            SDL_SetError("unexpected attribute");
            return -1;
    }
}

// Runs context_report against the given context and leaves the log in reads for the caller to
// check. The tests of failures keep the default driver name, as it does not appear in their
// expected errors.
kelvo::expected<std::string, std::string> report_for(const FakeContext& context,
                                                     const char* driver = "x11") {
    fake = context;
    reads.clear();
    return context_report(fake_read, driver);
}

// The order is part of what is tested: the profile comes first, and an unknown one ends the report
// before anything else is read. The test of failed reads compares the log with prefixes of this
// list.
const std::vector<SDL_GLattr> all_reads = {SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_FLAGS,
                                           SDL_GL_CONTEXT_MAJOR_VERSION,
                                           SDL_GL_CONTEXT_MINOR_VERSION};

// The profile line depends on major and minor together, from 3.2 on: 2.9 has none although its
// minor number is larger than 2, and 4.0 has one although its minor number is smaller. The ES
// wording follows the profile mask, at 2.0 as at 3.2.
TEST(ContextReportTest, WholeReportText) {
    // In SDL debug is 1, forward-compatible 2 and robust access 4, so the expected order,
    // forward-compatible before debug, is not that of the bits.
    constexpr int fc = SDL_GL_CONTEXT_FORWARD_COMPATIBLE_FLAG;
    constexpr int debug = SDL_GL_CONTEXT_DEBUG_FLAG;
    constexpr int robust = SDL_GL_CONTEXT_ROBUST_ACCESS_FLAG;
    struct Case {
        const char* name;
        FakeContext context;
        const char* driver;
        std::string expected;
    };
    const Case cases[] = {
        {"core 3.3, no flags",
         {SDL_GL_CONTEXT_PROFILE_CORE, 0, 3, 3, {}, ""},
         "x11",
         "OpenGL context version: 3.3\n"
         "OpenGL context flags:\n"
         "OpenGL profile mask: core\n"
         "OpenGL context renderer: x11\n"},
        {"compatibility 4.6",
         {SDL_GL_CONTEXT_PROFILE_COMPATIBILITY, 0, 4, 6, {}, ""},
         "wayland",
         "OpenGL context version: 4.6\n"
         "OpenGL context flags:\n"
         "OpenGL profile mask: compatibility\n"
         "OpenGL context renderer: wayland\n"},
        {"ES 3.2",
         {SDL_GL_CONTEXT_PROFILE_ES, 0, 3, 2, {}, ""},
         "KMSDRM",
         "OpenGL ES context version: 3.2\n"
         "OpenGL ES context flags:\n"
         "OpenGL ES profile mask: es\n"
         "OpenGL ES context renderer: KMSDRM\n"},
        {"ES 2.0 has no profile line",
         {SDL_GL_CONTEXT_PROFILE_ES, 0, 2, 0, {}, ""},
         "x11",
         "OpenGL ES context version: 2.0\n"
         "OpenGL ES context flags:\n"
         "OpenGL ES context renderer: x11\n"},
        {"all three flags, in fixed order",
         {SDL_GL_CONTEXT_PROFILE_CORE, fc | debug | robust, 3, 3, {}, ""},
         "x11",
         "OpenGL context version: 3.3\n"
         "OpenGL context flags: forward-compatible debug robustness\n"
         "OpenGL profile mask: core\n"
         "OpenGL context renderer: x11\n"},
        {"debug only",
         {SDL_GL_CONTEXT_PROFILE_CORE, debug, 3, 3, {}, ""},
         "x11",
         "OpenGL context version: 3.3\n"
         "OpenGL context flags: debug\n"
         "OpenGL profile mask: core\n"
         "OpenGL context renderer: x11\n"},
        {"forward-compatible and robustness",
         {SDL_GL_CONTEXT_PROFILE_CORE, fc | robust, 3, 3, {}, ""},
         "x11",
         "OpenGL context version: 3.3\n"
         "OpenGL context flags: forward-compatible robustness\n"
         "OpenGL profile mask: core\n"
         "OpenGL context renderer: x11\n"},
        {"unknown flag bit prints nothing",
         {SDL_GL_CONTEXT_PROFILE_CORE, 0x8, 3, 3, {}, ""},
         "x11",
         "OpenGL context version: 3.3\n"
         "OpenGL context flags:\n"
         "OpenGL profile mask: core\n"
         "OpenGL context renderer: x11\n"},
        {"unknown bits beside a known one",
         {SDL_GL_CONTEXT_PROFILE_CORE, 0x7ff0 | debug, 3, 3, {}, ""},
         "x11",
         "OpenGL context version: 3.3\n"
         "OpenGL context flags: debug\n"
         "OpenGL profile mask: core\n"
         "OpenGL context renderer: x11\n"},
        {"2.1 has no profile line",
         {SDL_GL_CONTEXT_PROFILE_COMPATIBILITY, 0, 2, 1, {}, ""},
         "x11",
         "OpenGL context version: 2.1\n"
         "OpenGL context flags:\n"
         "OpenGL context renderer: x11\n"},
        {"2.9 has no profile line",
         {SDL_GL_CONTEXT_PROFILE_COMPATIBILITY, 0, 2, 9, {}, ""},
         "x11",
         "OpenGL context version: 2.9\n"
         "OpenGL context flags:\n"
         "OpenGL context renderer: x11\n"},
        {"3.1 has no profile line",
         {SDL_GL_CONTEXT_PROFILE_CORE, 0, 3, 1, {}, ""},
         "x11",
         "OpenGL context version: 3.1\n"
         "OpenGL context flags:\n"
         "OpenGL context renderer: x11\n"},
        {"3.2 is the first with a profile line",
         {SDL_GL_CONTEXT_PROFILE_CORE, 0, 3, 2, {}, ""},
         "x11",
         "OpenGL context version: 3.2\n"
         "OpenGL context flags:\n"
         "OpenGL profile mask: core\n"
         "OpenGL context renderer: x11\n"},
        {"4.0 has a profile line",
         {SDL_GL_CONTEXT_PROFILE_CORE, 0, 4, 0, {}, ""},
         "x11",
         "OpenGL context version: 4.0\n"
         "OpenGL context flags:\n"
         "OpenGL profile mask: core\n"
         "OpenGL context renderer: x11\n"},
        // The versions are taken as unsigned 8-bit numbers: 0x104 is 4, 0x101 is 1.
        {"versions truncated to 8 bits",
         {SDL_GL_CONTEXT_PROFILE_CORE, 0, 0x104, 0x101, {}, ""},
         "x11",
         "OpenGL context version: 4.1\n"
         "OpenGL context flags:\n"
         "OpenGL profile mask: core\n"
         "OpenGL context renderer: x11\n"},
        {"empty driver name",
         {SDL_GL_CONTEXT_PROFILE_CORE, 0, 3, 3, {}, ""},
         "",
         "OpenGL context version: 3.3\n"
         "OpenGL context flags:\n"
         "OpenGL profile mask: core\n"
         "OpenGL context renderer: \n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto report = report_for(c.context, c.driver);
        // The streamed message is evaluated only when the assertion fails, so error() is not
        // called on a report that has a value. A failure here ends the whole test and leaves the
        // later cases unrun.
        ASSERT_TRUE(report.has_value()) << report.error();
        EXPECT_EQ(*report, c.expected);
        // Each attribute is read exactly once, even when its value adds nothing to the text, as
        // with flags of 0.
        EXPECT_EQ(reads, all_reads);
    }
}

// The mask must equal one known profile. Testing single bits would accept 3, which is core (1) and
// compatibility (2) together.
TEST(ContextReportTest, UnknownProfileFailsBeforeReadingFlags) {
    struct Case {
        int mask;
        std::string expected;
    };
    const Case cases[] = {
        {0, "unknown SDL_GLProfile value: 0"},
        // Two known bits together are not one profile.
        {SDL_GL_CONTEXT_PROFILE_CORE | SDL_GL_CONTEXT_PROFILE_COMPATIBILITY,
         "unknown SDL_GLProfile value: 3"},
        {8, "unknown SDL_GLProfile value: 8"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mask);
        // Version 3.3 without flags is reported without error for a known profile, so only the
        // mask can cause the failure.
        const auto report = report_for({c.mask, 0, 3, 3, {}, ""});
        ASSERT_FALSE(report.has_value()) << *report;
        EXPECT_EQ(report.error(), c.expected);
        EXPECT_EQ(reads, std::vector<SDL_GLattr>{SDL_GL_CONTEXT_PROFILE_MASK});
    }
}

TEST(ContextReportTest, FailedReadNamesTheAttributeAndStops) {
    struct Case {
        SDL_GLattr failing;
        const char* error;
        std::string expected;
        // The failing attribute's place in the read order, counted from 1: its own read is logged,
        // and those after it must not happen.
        std::size_t reads_made;
    };
    const Case cases[] = {
        {SDL_GL_CONTEXT_PROFILE_MASK, "no current context",
         "couldn't get attribute SDL_GL_CONTEXT_PROFILE_MASK: no current context", 1},
        {SDL_GL_CONTEXT_FLAGS, "flags unavailable",
         "couldn't get attribute SDL_GL_CONTEXT_FLAGS: flags unavailable", 2},
        {SDL_GL_CONTEXT_MAJOR_VERSION, "major broke",
         "couldn't get attribute SDL_GL_CONTEXT_MAJOR_VERSION: major broke", 3},
        {SDL_GL_CONTEXT_MINOR_VERSION, "minor broke",
         "couldn't get attribute SDL_GL_CONTEXT_MINOR_VERSION: minor broke", 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expected);
        const auto report = report_for({SDL_GL_CONTEXT_PROFILE_CORE, 0, 3, 3, c.failing, c.error});
        ASSERT_FALSE(report.has_value()) << *report;
        EXPECT_EQ(report.error(), c.expected);
        // Takes the first reads_made entries of all_reads: for the flags case, with 2, the profile
        // mask and the flags. The cast gives iterator arithmetic a signed number.
        const std::vector<SDL_GLattr> expected_reads(
            all_reads.begin(), all_reads.begin() + static_cast<long>(c.reads_made));
        EXPECT_EQ(reads, expected_reads);
    }
}

TEST(DisplayModeLineTest, ExactText) {
    struct Case {
        SDL_DisplayMode mode;
        std::string expected;
    };
    // The format is printed as the decimal value of SDL's code, not by name:
    // SDL_PIXELFORMAT_RGB888 is 0x16161804, which is 370546692. The last member, the driver's data
    // pointer, does not appear in the text.
    const Case cases[] = {
        {{SDL_PIXELFORMAT_RGB888, 1920, 1080, 60, nullptr},
         "Display mode: DisplayMode { format: 370546692, w: 1920, h: 1080, refresh_rate: 60 }"},
        {{SDL_PIXELFORMAT_UNKNOWN, 0, 0, 0, nullptr},
         "Display mode: DisplayMode { format: 0, w: 0, h: 0, refresh_rate: 0 }"},
        // The format is an unsigned 32-bit code: the top bit must not make it negative.
        {{0xFFFFFFFFu, 3840, 2160, 144, nullptr},
         "Display mode: DisplayMode { format: 4294967295, w: 3840, h: 2160, refresh_rate: 144 }"},
    };
    for (const Case& c : cases) {
        // No trace is set here, as a mismatch prints both lines and they already tell which case
        // it was.
        EXPECT_EQ(display_mode_line(c.mode), c.expected);
    }
}

}  // namespace
}  // namespace kelvo
