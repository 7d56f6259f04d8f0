// The operating-system layer's promises that hold on every platform.
#include "base/os.hpp"

#include <gtest/gtest.h>

#include <string>

#include "base/files.hpp"
#include "base/stop.hpp"

namespace kelvo {
namespace {

using namespace std::string_literals;

TEST(StandardStreams, LinesReachStandardOutputByteForByte) {
    // Nothing held back, UTF-8 and NUL passed through. (GoogleTest reads the
    // capture back in text mode where lines end in CR LF, so a "\r\n" for
    // "\n" shows only in that platform's own cases.)
    ::testing::internal::CaptureStdout();
    print_line("current_exe = /b\xc3\xbcndel/app");
    print_text("Vendor: Mesa\nFlags: 0\n");
    print_line("a\0b"s);
    print_line("");
    EXPECT_EQ(::testing::internal::GetCapturedStdout(),
              "current_exe = /b\xc3\xbcndel/app\nVendor: Mesa\nFlags: 0\na\0b\n\n"s);
}

TEST(StandardStreams, StandardErrorTakesTheTextAsItIs) {
    ::testing::internal::CaptureStderr();
    os::write_stderr("one\ntwo \xe2\x82\xac\n");
    os::write_stderr("");
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "one\ntwo \xe2\x82\xac\n");
}

TEST(PathSeparator, IsOneTheJoinPutsAndTheRemovalFinds) {
    const char sep = os::path_separator();
    EXPECT_TRUE(os::is_path_separator(sep));
    EXPECT_TRUE(os::is_path_separator('/'));
    EXPECT_FALSE(os::is_path_separator('a'));
    EXPECT_FALSE(os::is_path_separator(':'));
    EXPECT_EQ(join_path("a", "b"), "a"s + sep + "b");
    EXPECT_TRUE(os::joins_without_separator(""));
    EXPECT_TRUE(os::joins_without_separator("a"s + sep));
    EXPECT_FALSE(os::joins_without_separator("a"));
    EXPECT_EQ(os::path_root_length("relative"), 0u);
    EXPECT_EQ(os::path_root_length(""), 0u);
    EXPECT_EQ(os::path_root_length(std::string(1, sep) + "x"), 1u);
}

}  // namespace
}  // namespace kelvo
