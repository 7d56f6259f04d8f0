// Stops, the out-of-memory end and the stand-in for GL entry points the
// driver does not provide.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <limits>
#include <new>
#include <string>

#include "base/address_sanitizer.hpp"
#include "base/stop.hpp"
#include "death_test.hpp"
#include "gl/gl_api.hpp"

namespace kelvo {
namespace {

TEST(Stop, WritesItsMessageAtOnceAndCarriesIt) {
    ::testing::internal::CaptureStderr();
    const Stop s = stop("1282");
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "1282\n");
    EXPECT_EQ(s.message, "1282");
}

TEST(Stop, FailureTextsAreShownInDoubleQuotesUnchanged) {
    EXPECT_EQ(quoted("0:3(1): error: syntax error\n"), "\"0:3(1): error: syntax error\n\"");
    EXPECT_EQ(quoted(""), "\"\"");
}

TEST(StopDeath, FatalEndsTheProcessWithStatusOneAndItsMessage) {
    KELVO_EXPECT_EXIT(fatal("DeleteTextures returned: GL_INVALID_VALUE"),
                      ::testing::ExitedWithCode(1),
                      "^DeleteTextures returned: GL_INVALID_VALUE\n$");
}

#if defined(KELVO_ADDRESS_SANITIZER)
constexpr bool sanitized = true;
#else
constexpr bool sanitized = false;
#endif

// The message alone; an emulator that runs a cross build's tests may add a
// line of its own when the program it runs aborts (the target's
// KELVO_TEST_EMULATOR_ABORT_LINE), and nothing else may follow. Whole texts,
// not a regular expression: GoogleTest's simple one has no groups.
::testing::Matcher<const std::string&> out_of_memory_stderr() {
    const std::string message = "fatal runtime error: out of memory\n";
    const std::string emulator_line = KELVO_TEST_EMULATOR_ABORT_LINE;
    if (emulator_line.empty()) return ::testing::StrEq(message);
    return ::testing::AnyOf(::testing::StrEq(message),
                            ::testing::StrEq(message + emulator_line + "\n"));
}

TEST(StopDeath, RunningOutOfMemoryAbortsWithTheRuntimeMessage) {
    if (sanitized) {
        GTEST_SKIP() << "AddressSanitizer ends huge allocations itself, before any new-handler";
    }
    KELVO_EXPECT_DEATH(
        {
            install_out_of_memory_handler();
            // More than any machine has: the allocation fails and the handler runs.
            // A call of the operator itself, as compilers may drop a new-expression
            // whose memory is freed again unobserved.
            volatile std::size_t huge = std::numeric_limits<std::size_t>::max() / 4;
            char* p = static_cast<char*>(::operator new[](huge));
            p[0] = 1;
            ::operator delete[](p);
        },
        out_of_memory_stderr());
}

void* resolve_all_but_finish(const char* name) {
    static int dummy;
    // Any non-null pointer stands for "found"; glFinish is the one missing.
    return std::strcmp(name, "glFinish") == 0 ? nullptr : &dummy;
}

TEST(GlApiDeath, AnEntryTheDriverLacksStopsOnItsFirstCall) {
    KELVO_EXPECT_EXIT(
        {
            const int missing = load_gl_api(resolve_all_but_finish);
            if (missing != 1) std::exit(3);
            gl.Finish();
        },
        ::testing::ExitedWithCode(1), "gl function was not loaded");
}

TEST(GlApiDeath, AnEntryNeverLoadedStopsToo) {
    KELVO_EXPECT_EXIT({ (void)GlApi{}.GetError(); }, ::testing::ExitedWithCode(1),
                      "gl function was not loaded");
}

}  // namespace
}  // namespace kelvo
