#include "app/assets.hpp"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>

namespace kelvo {
namespace {

using namespace std::string_literals;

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
        EXPECT_EQ(asset_folder_for(c.exe), c.expected) << "exe path '" << c.exe << "'";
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
        EXPECT_EQ(remove_last_component(c.path), c.expected) << "path '" << c.path << "'";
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
        EXPECT_EQ(append_component(c.path, c.component), c.expected)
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

TEST(CurrentExeTest, IsThePathTheOsReports) {
    const auto exe = current_exe();
    ASSERT_TRUE(exe.has_value()) << exe.error();
    EXPECT_EQ(*exe, std::filesystem::read_symlink("/proc/self/exe").string());
    EXPECT_EQ(std::filesystem::path(*exe).filename(), "app_tests");
}

TEST(CurrentExeTest, LongPathIsNotCutShort) {
    // A copy of this test program under a path far longer than a typical
    // first buffer checks its own path in a child process.
    std::string dir_pattern =
        (std::filesystem::temp_directory_path() / "kelvo_exe_XXXXXX").string();
    ASSERT_NE(::mkdtemp(dir_pattern.data()), nullptr);
    const std::filesystem::path root = dir_pattern;
    std::filesystem::path deep = root;
    for (int i = 0; i < 12; ++i) deep /= std::string(40, static_cast<char>('a' + i));
    std::filesystem::create_directories(deep);
    const std::filesystem::path copy = deep / "app_tests";
    ASSERT_GT(copy.string().size(), 500u);
    // The file itself: qemu-user, which runs a cross build's tests, does not
    // let /proc/self/exe be read as a whole.
    std::filesystem::copy_file(std::filesystem::read_symlink("/proc/self/exe"), copy);
    std::filesystem::permissions(copy, std::filesystem::perms::owner_all);
    // The child runs under the same emulator, if any (its first word a path).
    const char* emulator = std::getenv("KELVO_TEST_EMULATOR");
    std::string command = emulator ? emulator : "";
    // Appended piece by piece: GCC 12 at -O3 warns falsely about "'" + path.
    command += " '";
    command += copy.string();
    command += "' --gtest_filter=CurrentExeTest.IsThePathTheOsReports >/dev/null 2>&1";
    const int status = std::system(command.c_str());
    std::filesystem::remove_all(root);
    EXPECT_EQ(status, 0) << command;
}

#undef FFFD

}  // namespace
}  // namespace kelvo
