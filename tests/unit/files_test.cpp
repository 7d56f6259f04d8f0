// The file readers and path joining, the same on every platform; the
// platform's own cases are in os_<platform>_test.cpp.
#include "base/files.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "base/expected.hpp"
#include "os_test_support.hpp"

namespace kelvo {
namespace {

using namespace std::string_literals;
using test::native;

// A fresh folder per test, removed afterwards.
class FilesTest : public ::testing::Test {
  protected:
    // Only names a file in the test's folder and creates nothing; the cases for missing files rely
    // on that.
    std::string path(std::string_view name) const { return dir_.utf8(name); }

    // Returns the path so that a test can hand it straight to a reader. The check is an EXPECT
    // because GoogleTest's ASSERT macros need a function returning void. Tests write one name
    // several times and rely on the new contents replacing the old.
    std::string write(std::string_view name, std::string_view contents) const {
        const std::string p = path(name);
        EXPECT_TRUE(test::write_file(test::fs_path(p), contents)) << "writing " << p;
        return p;
    }

    test::TempFolder dir_;
};

// Where char is signed, byte 0xff is -1 in the text and becomes 255 here, as conversion to an
// unsigned 8-bit type is modulo 256.
std::vector<std::uint8_t> bytes_of(std::string_view s) {
    return {s.begin(), s.end()};
}

TEST_F(FilesTest, EmptyFileIsEmptyNotAnError) {
    const std::string p = write("empty.txt", "");
    const auto text = read_file_to_string(p);
    ASSERT_TRUE(text.has_value()) << text.error().message;
    EXPECT_EQ(*text, "");
    const auto bytes = read_file_to_bytes(p);
    ASSERT_TRUE(bytes.has_value()) << bytes.error().message;
    EXPECT_TRUE(bytes->empty());
}

// One bad sequence must fail the whole read: neither the valid part before it nor a repaired text
// comes back.
TEST_F(FilesTest, InvalidUtf8AnywhereFailsAsAWhole) {
    struct Case {
        const char* name;
        std::string contents;
    };
    // Literals are split where a hex digit follows an escape, which would otherwise swallow it.
    // The overlong cases spell a character in more bytes than it needs: c0 af would decode to 2f,
    // the slash, and f0 8f bf bf to U+FFFF, which fits in three. The surrogate is U+D800, and the
    // case above the range is U+110000.
    const Case cases[] = {
        {"invalid byte at start",
         "\xff"
         "abc"s},
        {"invalid byte in middle",
         "ab\xff"
         "cd"s},
        {"invalid byte at end", "abcd\xff"s},
        {"lone continuation byte",
         "ab\x80"
         "cd"s},
        {"truncated 3-byte sequence at end", "abc\xe2\x82"s},
        {"truncated 3-byte sequence before ASCII",
         "a\xe2\x82"
         "b"s},
        {"truncated 4-byte sequence at end", "abc\xf0\x9f\x98"s},
        {"overlong 2-byte slash",
         "a\xc0\xaf"
         "b"s},
        {"overlong 3-byte NUL", "\xe0\x80\x80"s},
        {"overlong 4-byte", "\xf0\x8f\xbf\xbf"s},
        {"UTF-16 surrogate", "x\xed\xa0\x80"s},
        {"above U+10FFFF", "\xf4\x90\x80\x80"s},
        {"byte F5", "\xf5\x80\x80\x80"s},
        {"byte FE", "\xfe"s},
        // Valid text followed by one bad byte far past the first buffer.
        {"bad byte after 100000 valid bytes", std::string(100000, 'a') + "\xc3"s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string p = write("bad.txt", c.contents);
        const auto text = read_file_to_string(p);
        ASSERT_FALSE(text.has_value()) << "got " << text->size() << " bytes of text";
        EXPECT_EQ(text.error().message, "stream did not contain valid UTF-8");
        EXPECT_TRUE(text.error().code) << "the error must carry a non-zero code";
        // The bytes reader does not look at the encoding.
        const auto bytes = read_file_to_bytes(p);
        ASSERT_TRUE(bytes.has_value()) << bytes.error().message;
        EXPECT_EQ(*bytes, bytes_of(c.contents));
    }
}

TEST_F(FilesTest, ValidTextIsReturnedExactlyAsStored) {
    struct Case {
        const char* name;
        std::string contents;
    };
    // The s suffix keeps text after an embedded NUL, where a plain literal would end. The boundary
    // case holds U+0080, U+07FF, U+0800, U+D7FF, U+E000, U+FFFF, U+10000 and U+10FFFF: the first
    // and last code points of two, three and four bytes, and both sides of the surrogate gap.
    const Case cases[] = {
        {"ASCII", "hello\n"s},
        {"byte-order mark kept", "\xef\xbb\xbfhello"s},
        {"byte-order mark alone", "\xef\xbb\xbf"s},
        {"CR LF kept", "line 1\r\nline 2\r\n"s},
        {"lone CR kept", "a\rb"s},
        {"NUL bytes are valid UTF-8", "a\0b\0"s},
        {"2-, 3- and 4-byte sequences", "\xc3\xbc\xe2\x82\xac\xf0\x9f\x98\x80"s},
        {"boundary code points",
         "\xc2\x80\xdf\xbf\xe0\xa0\x80\xed\x9f\xbf\xee\x80\x80\xef\xbf\xbf\xf0\x90\x80\x80"
         "\xf4\x8f\xbf\xbf"s},
        {"no newline at end", "x"s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string p = write("ok.txt", c.contents);
        const auto text = read_file_to_string(p);
        ASSERT_TRUE(text.has_value()) << text.error().message;
        EXPECT_EQ(*text, c.contents);
    }
}

TEST_F(FilesTest, ByteOrderMarkIsTheFirstCharacter) {
    const std::string p = write("bom.glsl", "\xef\xbb\xbf#version 330 core\n");
    const auto text = read_file_to_string(p);
    ASSERT_TRUE(text.has_value()) << text.error().message;
    // substr throws when its start lies past the end, so a shorter result must stop the test
    // first.
    ASSERT_GE(text->size(), 3u);
    EXPECT_EQ(text->substr(0, 3), "\xef\xbb\xbf");
    EXPECT_EQ(text->substr(3), "#version 330 core\n");
}

TEST_F(FilesTest, BinaryBytesComeBackUnchanged) {
    // Holds each of the 256 byte values once, then 7 more bytes that put NULs and a CR LF near the
    // end, where handling as text could change or cut them.
    std::string all;
    for (int i = 0; i < 256; ++i) all.push_back(static_cast<char>(i));
    all += "\0\0\0\r\n\xff\0"s;
    const std::string p = write("all.bin", all);
    const auto bytes = read_file_to_bytes(p);
    ASSERT_TRUE(bytes.has_value()) << bytes.error().message;
    EXPECT_EQ(*bytes, bytes_of(all));
}

TEST_F(FilesTest, FileLargerThanTheFirstBufferIsReadWhole) {
    // 1 MiB plus a few bytes, with a pattern that shows any dropped or
    // repeated chunk, and a multi-byte character on every chunk boundary.
    std::string big;
    // Room for the longest result: the last step can pass 1 MiB by 2 bytes, as the euro sign has
    // 3, and the tail adds 5.
    big.reserve((1u << 20) + 7);
    // Every 64 steps append 66 bytes, one euro sign of 3 and 63 letters. The letters cycle every
    // 26 steps, so the whole pattern repeats only after 832 steps, or 858 bytes, and losing a
    // block of, say, 4096 bytes misaligns what follows.
    for (std::size_t i = 0; big.size() < (1u << 20); ++i) {
        big += (i % 64 == 0) ? "\xe2\x82\xac"s : std::string(1, static_cast<char>('a' + i % 26));
    }
    big += "tail\n";
    const std::string p = write("big.txt", big);
    const auto text = read_file_to_string(p);
    ASSERT_TRUE(text.has_value()) << text.error().message;
    EXPECT_EQ(text->size(), big.size());
    // Compared inside EXPECT_TRUE, as EXPECT_EQ would print the megabyte texts on a mismatch.
    EXPECT_TRUE(*text == big);
    const auto bytes = read_file_to_bytes(p);
    ASSERT_TRUE(bytes.has_value()) << bytes.error().message;
    EXPECT_TRUE(*bytes == bytes_of(big));
}

TEST_F(FilesTest, EveryCallReadsTheFileAnew) {
    const std::string p = write("changing.txt", "first");
    // A failed read turns into "<error>", which matches none of the contents written here.
    ASSERT_EQ(read_file_to_string(p).value_or("<error>"), "first");
    write("changing.txt", "second, longer");
    EXPECT_EQ(read_file_to_string(p).value_or("<error>"), "second, longer");
    // Shorter than the text before it, so anything left over from an earlier read would show.
    write("changing.txt", "3");
    EXPECT_EQ(read_file_to_bytes(p).value_or(std::vector<std::uint8_t>{}), bytes_of("3"));
}

TEST_F(FilesTest, NonAsciiPathIsUsedAsUtf8) {
    // Split because d and e are hex digits and would be drawn into the escape before them.
    const std::string p = write(
        "sch\xc3\xa4"
        "del.txt",
        "ok");
    EXPECT_EQ(read_file_to_string(p).value_or("<error>"), "ok");
}

TEST_F(FilesTest, PathWithSpacesAndNonAsciiLettersIsReadBackExactly) {
    // "dossier é/ü ß.txt"
    const std::string folder = path("dossier \xc3\xa9");
    ASSERT_TRUE(std::filesystem::create_directory(test::fs_path(folder)));
    const std::string contents = "\xc3\xa9t\xc3\xa9\r\n\xc3\xbc\0\xc3\x9f"s;
    // The path that join_path builds serves both to write the file and to read it back.
    const std::string p = join_path(folder, "\xc3\xbc \xc3\x9f.txt");
    ASSERT_TRUE(test::write_file(test::fs_path(p), contents));
    const auto text = read_file_to_string(p);
    ASSERT_TRUE(text.has_value()) << text.error().message;
    EXPECT_EQ(*text, contents);
    const auto bytes = read_file_to_bytes(p);
    ASSERT_TRUE(bytes.has_value()) << bytes.error().message;
    EXPECT_EQ(*bytes, bytes_of(contents));
}

TEST_F(FilesTest, WhatCannotBeReadGivesAnOsErrorFromBothReaders) {
    std::filesystem::create_directory(dir_.path() / "sub");
    // A missing file, a missing folder on the way, and a folder in place of a file. On POSIX
    // systems a folder can be opened for reading and only the read fails, so the last case also
    // covers an error after opening.
    const std::string cases[] = {path("missing.txt"), path("no/such/file.txt"), path("sub")};
    for (const std::string& p : cases) {
        SCOPED_TRACE(p);
        const auto text = read_file_to_string(p);
        ASSERT_FALSE(text.has_value()) << "got " << text->size() << " bytes of text";
        EXPECT_TRUE(text.error().code);
        EXPECT_FALSE(text.error().message.empty());
        // Tells a failure to read from a failed encoding check, whose error carries a code and a
        // message too.
        EXPECT_NE(text.error().message, "stream did not contain valid UTF-8");
        const auto bytes = read_file_to_bytes(p);
        ASSERT_FALSE(bytes.has_value()) << "got " << bytes->size() << " bytes";
        EXPECT_EQ(bytes.error().code, text.error().code);
        EXPECT_EQ(bytes.error().message, text.error().message);
    }
}

TEST(JoinPathTest, SeparatorOnlyWhereNeeded) {
    struct Case {
        std::string_view folder;
        std::string_view name;
        std::string_view expected;
    };
    // An empty folder must not gain a separator: "/a.png" would name a file at the root instead of
    // a relative one.
    const Case cases[] = {
        {"assets", "a.png", "assets/a.png"},
        {"assets/", "a.png", "assets/a.png"},
        {"", "a.png", "a.png"},
        {"/", "a.png", "/a.png"},
        {"/opt/Resources/assets", "shaders/x.vs", "/opt/Resources/assets/shaders/x.vs"},
    };
    for (const Case& c : cases) {
        // Inputs and expected result all pass through native, so one table written with forward
        // slashes serves each platform.
        EXPECT_EQ(join_path(native(c.folder), native(c.name)), native(c.expected))
            << c.folder << " + " << c.name;
    }
}

// The case ef bf bd is U+FFFD, the very character that utf8_lossy puts in place of bad bytes. It
// is valid text, so finding it in a string does not make that string invalid.
TEST(Utf8Test, ValidityAgreesWithLossyConversion) {
    // Valid text converts to itself; invalid text always changes.
    const std::string cases[] = {
        ""s,
        "abc"s,
        "\0"s,
        "\xc3\xbc"s,
        "\xf4\x8f\xbf\xbf"s,
        "\xef\xbf\xbd"s,
        "\xc3"s,
        "\xc1\xbf"s,
        "\xed\xbf\xbf"s,
        "\xf0\x8f\x80\x80"s,
        "\xf4\x90\x80\x80"s,
        "\xf8\x88\x80\x80\x80"s,
        "\xbf"s,
    };
    for (const std::string& s : cases) {
        EXPECT_EQ(is_valid_utf8(s), utf8_lossy(s) == s) << ::testing::PrintToString(s);
    }
    // Agreement alone would also hold if both functions made the same mistake, so two answers are
    // fixed outright.
    EXPECT_TRUE(is_valid_utf8("\xe2\x82\xac"));
    EXPECT_FALSE(is_valid_utf8("\xe2\x82"));
}

TEST(Utf8Test, ViewEndingInsideASequenceIsNotReadPastItsEnd) {
    // The bytes after the view would complete the sequence; they are not its.
    const std::string euro = "\xe2\x82\xac";
    // Covers 2 of the 3 bytes. A view has no terminator, so its length alone tells where to stop.
    const std::string_view cut(euro.data(), 2);
    EXPECT_FALSE(is_valid_utf8(cut));
    // Both bytes of the cut sequence become one U+FFFD together, not one each.
    EXPECT_EQ(utf8_lossy(cut), "\xef\xbf\xbd");
    const std::string_view lead(euro.data(), 1);
    EXPECT_FALSE(is_valid_utf8(lead));
    EXPECT_EQ(utf8_lossy(lead), "\xef\xbf\xbd");
}

}  // namespace
}  // namespace kelvo
