#include "base/files.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <expected>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <system_error>
#include <thread>
#include <vector>

namespace kelvo {
namespace {

using namespace std::string_literals;

// A fresh directory per test, removed afterwards.
class FilesTest : public ::testing::Test {
  protected:
    void SetUp() override {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "kelvo_files_XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr) << std::strerror(errno);
        dir_ = pattern;
        // A reader that stops early must fail the FIFO tests, not kill the
        // whole program with SIGPIPE in the writer.
        previous_sigpipe_ = std::signal(SIGPIPE, SIG_IGN);
    }
    void TearDown() override {
        std::signal(SIGPIPE, previous_sigpipe_);
        std::error_code ignored;
        std::filesystem::remove_all(dir_, ignored);
    }

    std::string path(std::string_view name) const { return (dir_ / name).string(); }

    std::string write(std::string_view name, std::string_view contents) const {
        const std::string p = path(name);
        std::ofstream out(p, std::ios::binary | std::ios::trunc);
        out.write(contents.data(), static_cast<std::streamsize>(contents.size()));
        out.close();
        EXPECT_TRUE(out.good()) << "writing " << p;
        return p;
    }

    std::filesystem::path dir_;
    void (*previous_sigpipe_)(int) = SIG_DFL;
};

std::vector<std::uint8_t> bytes_of(std::string_view s) {
    return {s.begin(), s.end()};
}

void expect_os_error(const IoError& error, int err) {
    EXPECT_EQ(error.code, std::error_code(err, std::system_category()));
    EXPECT_EQ(error.message, std::system_category().message(err));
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

TEST_F(FilesTest, InvalidUtf8AnywhereFailsAsAWhole) {
    struct Case {
        const char* name;
        std::string contents;
    };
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
    ASSERT_GE(text->size(), 3u);
    EXPECT_EQ(text->substr(0, 3), "\xef\xbb\xbf");
    EXPECT_EQ(text->substr(3), "#version 330 core\n");
}

TEST_F(FilesTest, BinaryBytesComeBackUnchanged) {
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
    big.reserve((1u << 20) + 7);
    for (std::size_t i = 0; big.size() < (1u << 20); ++i) {
        big += (i % 64 == 0) ? "\xe2\x82\xac"s : std::string(1, static_cast<char>('a' + i % 26));
    }
    big += "tail\n";
    const std::string p = write("big.txt", big);
    const auto text = read_file_to_string(p);
    ASSERT_TRUE(text.has_value()) << text.error().message;
    EXPECT_EQ(text->size(), big.size());
    EXPECT_TRUE(*text == big);
    const auto bytes = read_file_to_bytes(p);
    ASSERT_TRUE(bytes.has_value()) << bytes.error().message;
    EXPECT_TRUE(*bytes == bytes_of(big));
}

TEST_F(FilesTest, StreamWithoutAKnownSizeIsReadWhole) {
    // A FIFO reports size 0, so the reader cannot size its buffer up front and
    // must grow it while reading.
    const std::string p = path("fifo");
    ASSERT_EQ(::mkfifo(p.c_str(), 0600), 0) << std::strerror(errno);
    std::string payload;
    for (int i = 0; payload.size() < 300000; ++i) payload += "\xe2\x82\xac" + std::to_string(i);
    std::thread writer([&] {
        std::ofstream out(p, std::ios::binary);
        out.write(payload.data(), static_cast<std::streamsize>(payload.size()));
    });
    const auto text = read_file_to_string(p);
    writer.join();
    ASSERT_TRUE(text.has_value()) << text.error().message;
    EXPECT_EQ(text->size(), payload.size());
    EXPECT_TRUE(*text == payload);
}

// Writes `chunks` to the FIFO one by one with pauses, so that the reader
// sees short reads, then closes it.
void write_slowly(const std::string& fifo, const std::vector<std::string>& chunks,
                  std::chrono::milliseconds pause) {
    const int fd = ::open(fifo.c_str(), O_WRONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0) << std::strerror(errno);
    for (const std::string& chunk : chunks) {
        std::this_thread::sleep_for(pause);
        ASSERT_EQ(::write(fd, chunk.data(), chunk.size()), static_cast<ssize_t>(chunk.size()));
    }
    ::close(fd);
}

TEST_F(FilesTest, ShortReadsAreNotTheEnd) {
    const std::string p = path("slow_fifo");
    ASSERT_EQ(::mkfifo(p.c_str(), 0600), 0) << std::strerror(errno);
    // A 3-byte character split across two writes, and a NUL-free binary tail.
    const std::vector<std::string> chunks = {"ab", "c\xe2", "\x82\xac", std::string(5000, 'x'),
                                             "end"};
    std::string whole;
    for (const std::string& c : chunks) whole += c;
    std::thread writer(write_slowly, p, chunks, std::chrono::milliseconds(20));
    const auto text = read_file_to_string(p);
    writer.join();
    ASSERT_TRUE(text.has_value()) << text.error().message;
    EXPECT_EQ(*text, whole);
}

volatile std::sig_atomic_t signals_seen = 0;
// C linkage for the C library's call; static, as clang gives C names external
// linkage even in an unnamed namespace.
extern "C" {
static void count_signal(int) {
    signals_seen = signals_seen + 1;
}
}

TEST_F(FilesTest, InterruptedReadIsRetried) {
    const std::string p = path("interrupted_fifo");
    ASSERT_EQ(::mkfifo(p.c_str(), 0600), 0) << std::strerror(errno);
    // Without SA_RESTART a signal makes a blocked read fail with EINTR.
    struct sigaction action {};
    action.sa_handler = count_signal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = 0;
    struct sigaction previous {};
    ASSERT_EQ(::sigaction(SIGUSR1, &action, &previous), 0);
    signals_seen = 0;

    std::expected<std::string, IoError> text = std::unexpected(IoError{});
    std::thread reader([&] { text = read_file_to_string(p); });
    // Opening for writing waits for the reader's open; it then blocks in read.
    const int fd = ::open(p.c_str(), O_WRONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0) << std::strerror(errno);
    for (int i = 0; i < 5; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        ::pthread_kill(reader.native_handle(), SIGUSR1);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    // Not fatal here: the reader thread must still be joined. A reader that
    // gave up makes this write fail with EPIPE.
    EXPECT_EQ(::write(fd, "after", 5), 5) << std::strerror(errno);
    ::close(fd);
    reader.join();
    ::sigaction(SIGUSR1, &previous, nullptr);

    EXPECT_GT(signals_seen, 0);
    ASSERT_TRUE(text.has_value()) << text.error().message;
    EXPECT_EQ(*text, "after");
}

TEST_F(FilesTest, EveryCallReadsTheFileAnew) {
    const std::string p = write("changing.txt", "first");
    ASSERT_EQ(read_file_to_string(p).value_or("<error>"), "first");
    write("changing.txt", "second, longer");
    EXPECT_EQ(read_file_to_string(p).value_or("<error>"), "second, longer");
    write("changing.txt", "3");
    EXPECT_EQ(read_file_to_bytes(p).value_or(std::vector<std::uint8_t>{}), bytes_of("3"));
}

TEST_F(FilesTest, NonAsciiPathIsUsedAsUtf8) {
    const std::string p = write(
        "sch\xc3\xa4"
        "del.txt",
        "ok");
    EXPECT_EQ(read_file_to_string(p).value_or("<error>"), "ok");
}

TEST_F(FilesTest, OpenFailuresGiveTheOsError) {
    write("plain.txt", "x");
    std::filesystem::create_directory(dir_ / "sub");
    struct Case {
        const char* name;
        std::string path;
        int err;
    };
    const Case cases[] = {
        {"missing file", path("missing.txt"), ENOENT},
        {"missing folder", path("no/such/file.txt"), ENOENT},
        {"empty path", "", ENOENT},
        {"file used as a folder", path("plain.txt/x"), ENOTDIR},
        {"directory", path("sub"), EISDIR},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto text = read_file_to_string(c.path);
        ASSERT_FALSE(text.has_value());
        expect_os_error(text.error(), c.err);
        const auto bytes = read_file_to_bytes(c.path);
        ASSERT_FALSE(bytes.has_value());
        expect_os_error(bytes.error(), c.err);
    }
}

TEST_F(FilesTest, MissingFileMessageIsTheOsText) {
    const auto text = read_file_to_string(path("missing.txt"));
    ASSERT_FALSE(text.has_value());
    EXPECT_EQ(text.error().message, "No such file or directory");
    EXPECT_EQ(text.error().code.value(), ENOENT);
    EXPECT_EQ(text.error().code, std::errc::no_such_file_or_directory);
}

TEST_F(FilesTest, UnreadableFileGivesPermissionDenied) {
    // Root bypasses file permissions, so the open would succeed.
    if (::geteuid() == 0) GTEST_SKIP() << "running as root: permissions are not enforced";
    const std::string p = write("secret.txt", "x");
    ASSERT_EQ(::chmod(p.c_str(), 0), 0) << std::strerror(errno);
    const auto text = read_file_to_string(p);
    ASSERT_FALSE(text.has_value());
    expect_os_error(text.error(), EACCES);
    EXPECT_EQ(text.error().message, "Permission denied");
    const auto bytes = read_file_to_bytes(p);
    ASSERT_FALSE(bytes.has_value());
    expect_os_error(bytes.error(), EACCES);
}

TEST(JoinPathTest, SeparatorOnlyWhereNeeded) {
    struct Case {
        std::string_view folder;
        std::string_view name;
        std::string_view expected;
    };
    const Case cases[] = {
        {"assets", "a.png", "assets/a.png"},
        {"assets/", "a.png", "assets/a.png"},
        {"", "a.png", "a.png"},
        {"/", "a.png", "/a.png"},
        {"/opt/Resources/assets", "shaders/x.vs", "/opt/Resources/assets/shaders/x.vs"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(join_path(c.folder, c.name), c.expected) << c.folder << " + " << c.name;
    }
}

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
    EXPECT_TRUE(is_valid_utf8("\xe2\x82\xac"));
    EXPECT_FALSE(is_valid_utf8("\xe2\x82"));
}

TEST(Utf8Test, ViewEndingInsideASequenceIsNotReadPastItsEnd) {
    // The bytes after the view would complete the sequence; they are not its.
    const std::string euro = "\xe2\x82\xac";
    const std::string_view cut(euro.data(), 2);
    EXPECT_FALSE(is_valid_utf8(cut));
    EXPECT_EQ(utf8_lossy(cut), "\xef\xbf\xbd");
    const std::string_view lead(euro.data(), 1);
    EXPECT_FALSE(is_valid_utf8(lead));
    EXPECT_EQ(utf8_lossy(lead), "\xef\xbf\xbd");
}

}  // namespace
}  // namespace kelvo
