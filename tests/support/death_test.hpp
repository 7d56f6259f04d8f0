// Death tests where GoogleTest has them. In an emscripten build it has none
// (a death test forks or re-runs the binary): there the case skips, saying
// so, and its statement is compiled but never run.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#ifdef GTEST_HAS_DEATH_TEST
#define KELVO_EXPECT_DEATH(statement, regex) EXPECT_DEATH(statement, regex)
#define KELVO_EXPECT_EXIT(statement, predicate, regex) EXPECT_EXIT(statement, predicate, regex)
#else
#define KELVO_EXPECT_DEATH(statement, regex) \
    if (false) {                             \
        statement;                           \
        static_cast<void>(regex);            \
    }                                        \
    GTEST_SKIP() << "no death tests in this build"
#define KELVO_EXPECT_EXIT(statement, predicate, regex) KELVO_EXPECT_DEATH(statement, regex)
#endif

namespace kelvo::testing {

// For the GL binaries, after InitGoogleTest.
inline void set_up_death_tests() {
#ifdef GTEST_HAS_DEATH_TEST
    // Death tests re-run the binary so the child opens its own display
    // connection and context instead of sharing the parent's.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // A cross build's binary re-runs under its emulator (the blank-separated
    // KELVO_TEST_EMULATOR, whose first word is an absolute path; a blank or
    // backslash of a word comes after a backslash): its kernel cannot start
    // the binary by itself.
    if (const char* emulator = std::getenv("KELVO_TEST_EMULATOR"); emulator && *emulator) {
        std::vector<std::string> argvs;
        const std::string_view text{emulator};
        std::string word;
        for (std::size_t i = 0; i <= text.size(); ++i) {
            if (i == text.size() || text[i] == ' ') {
                if (!word.empty()) argvs.push_back(word);
                word.clear();
            } else if (text[i] == '\\' && i + 1 < text.size()) {
                word += text[++i];
            } else {
                word += text[i];
            }
        }
        for (const std::string& arg : ::testing::internal::GetArgvs()) argvs.push_back(arg);
        ::testing::internal::SetInjectableArgvs(argvs);
    }
#endif
}

}  // namespace kelvo::testing
