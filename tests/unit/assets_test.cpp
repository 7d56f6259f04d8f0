// The asset folder and the executable line, the same on every platform once
// '/' in the tables stands for the platform's separator; the platform's own
// cases are in os_<platform>_test.cpp.
#include "app/assets.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <string_view>

#include "os_test_support.hpp"

namespace kelvo {
namespace {

using namespace std::string_literals;
using test::native;

// U+FFFD REPLACEMENT CHARACTER in UTF-8.
#define FFFD "\xef\xbf\xbd"

TEST(AssetFolderTest, BundleLayoutFromExecutablePath) {
    struct Case {
        std::string exe;
        std::string expected;
    };
    const Case cases[] = {
        {"/usr/local/bin/app", "/usr/local/Resources/assets"},
        // The first removal leaves the root; the second finds nothing to remove.
        {"/app", "/Resources/assets"},
        // A bare file name leaves an empty, relative path.
        {"app", "Resources/assets"},
        // A trailing separator is stripped by the removal, not counted as a
        // component.
        {"/opt/kelvo/bin/", "/opt/Resources/assets"},
        {"", "Resources/assets"},
        {"/", "/Resources/assets"},
        {"/a/b/c/bin/kelvo_hex", "/a/b/c/Resources/assets"},
        {"bin/app", "Resources/assets"},
        {"build/bundle/bin/kelvo_hex", "build/bundle/Resources/assets"},
        {"./bin/app", "./Resources/assets"},
        {"../bin/app", "../Resources/assets"},
        {"/usr//local//bin//app", "/usr//local/Resources/assets"},
        {"/a/b", "/Resources/assets"},
        {"/work/b\xc3\xbcndel/bin/app", "/work/b\xc3\xbcndel/Resources/assets"},
        // Not valid UTF-8: the bytes are kept as they are.
        {"/work/\xff/bin/app", "/work/\xff/Resources/assets"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(asset_folder_for(native(c.exe)), native(c.expected))
            << "exe path '" << c.exe << "'";
    }
}

TEST(AssetFolderTest, RemoveLastComponent) {
    struct Case {
        std::string path;
        std::string expected;
    };
    const Case cases[] = {
        {"/usr/local/bin/app", "/usr/local/bin"},
        {"/usr/local/bin/", "/usr/local"},
        {"/app", "/"},
        {"/", "/"},
        {"", ""},
        {"app", ""},
        {"app/", ""},
        {"a/b", "a"},
        {"a//b", "a"},
        {"/a/b//", "/a"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(remove_last_component(native(c.path)), native(c.expected))
            << "path '" << c.path << "'";
    }
}

TEST(AssetFolderTest, AppendComponent) {
    struct Case {
        std::string path;
        std::string_view component;
        std::string expected;
    };
    const Case cases[] = {
        {"", "Resources", "Resources"},          {"/", "Resources", "/Resources"},
        {"/opt", "Resources", "/opt/Resources"}, {"/opt/", "Resources", "/opt/Resources"},
        {"rel", "assets", "rel/assets"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(append_component(native(c.path), c.component), native(c.expected))
            << "'" << c.path << "' + '" << c.component << "'";
    }
}

TEST(ExecutableLineTest, InvalidBytesShowAsReplacementCharacters) {
    struct Case {
        const char* name;
        std::string path;
        std::string expected;
    };
    const Case cases[] = {
        {"valid path", "/usr/local/bin/app", "current_exe = /usr/local/bin/app"},
        {"empty path", "", "current_exe = "},
        {"valid multi-byte", "/b\xc3\xbcndel/\xe2\x82\xac/\xf0\x9f\x98\x80",
         "current_exe = /b\xc3\xbcndel/\xe2\x82\xac/\xf0\x9f\x98\x80"},
        {"lone FF",
         "/a\xff"
         "b",
         "current_exe = /a" FFFD "b"},
        {"truncated 3-byte sequence at end", "/a\xe2\x82", "current_exe = /a" FFFD},
        {"truncated 3-byte sequence then ASCII", "\xe2\x82/x", "current_exe = " FFFD "/x"},
        {"truncated 4-byte sequence", "\xf0\x9f\x98", "current_exe = " FFFD},
        // C0 can never start a sequence; AF is then a stray continuation.
        {"overlong slash", "\xc0\xaf", "current_exe = " FFFD FFFD},
        // E0 80 is not a valid prefix (overlong), so each byte is replaced.
        {"overlong 3-byte", "\xe0\x80\x80", "current_exe = " FFFD FFFD FFFD},
        // ED A0 is not a valid prefix (surrogate), so each byte is replaced.
        {"surrogate", "\xed\xa0\x80", "current_exe = " FFFD FFFD FFFD},
        {"above U+10FFFF", "\xf4\x90\x80\x80", "current_exe = " FFFD FFFD FFFD FFFD},
        {"two continuation bytes", "\x80\xbf", "current_exe = " FFFD FFFD},
        {"F5 and FE", "\xf5\xfe", "current_exe = " FFFD FFFD},
        {"invalid second byte is kept", "\xe2\x28\xa1", "current_exe = " FFFD "(" FFFD},
        // The worked example for maximal subparts of the Unicode Standard.
        {"maximal subparts",
         "a\xf1\x80\x80\xe1\x80\xc2"
         "b\x80"
         "c\x80\xbf"
         "d",
         "current_exe = a" FFFD FFFD FFFD "b" FFFD "c" FFFD FFFD "d"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(executable_line(c.path), c.expected) << c.name;
    }
}

// Where the platform lays every program out at one fixed place
// (KELVO_TEST_FIXED_EXE_PATH, the target's settings), that is its path.
TEST(CurrentExeTest, IsAnAbsolutePathToThisProgram) {
    const auto exe = current_exe();
    ASSERT_TRUE(exe.has_value()) << exe.error();
    const std::filesystem::path path = test::fs_path(*exe);
    EXPECT_TRUE(path.is_absolute()) << *exe;
    const std::string fixed = KELVO_TEST_FIXED_EXE_PATH;
    if (!fixed.empty()) {
        EXPECT_EQ(*exe, fixed);
        return;
    }
    EXPECT_EQ(path.stem(), "app_tests") << *exe;
    EXPECT_TRUE(std::filesystem::is_regular_file(path)) << *exe;
}

#undef FFFD

}  // namespace
}  // namespace kelvo
