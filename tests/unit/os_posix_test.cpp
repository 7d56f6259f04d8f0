// The operating-system layer's cases that hold on POSIX systems only: FIFOs,
// signals, errno values, '/' as the only separator, /proc/self/exe.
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
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <system_error>
#include <thread>
#include <vector>

#include "app/assets.hpp"
#include "base/expected.hpp"
#include "base/files.hpp"

namespace kelvo {
namespace {

// A fresh directory per test, removed afterwards.
class PosixFilesTest : public ::testing::Test {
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

void expect_os_error(const IoError& error, int err) {
    EXPECT_EQ(error.code, std::error_code(err, std::system_category()));
    EXPECT_EQ(error.message, std::system_category().message(err));
}

TEST_F(PosixFilesTest, StreamWithoutAKnownSizeIsReadWhole) {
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

TEST_F(PosixFilesTest, ShortReadsAreNotTheEnd) {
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

TEST_F(PosixFilesTest, InterruptedReadIsRetried) {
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

    kelvo::expected<std::string, IoError> text = kelvo::unexpected(IoError{});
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

TEST_F(PosixFilesTest, OpenFailuresGiveTheOsError) {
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

TEST_F(PosixFilesTest, MissingFileMessageIsTheOsText) {
    const auto text = read_file_to_string(path("missing.txt"));
    ASSERT_FALSE(text.has_value());
    EXPECT_EQ(text.error().message, "No such file or directory");
    EXPECT_EQ(text.error().code.value(), ENOENT);
    EXPECT_EQ(text.error().code, std::errc::no_such_file_or_directory);
}

TEST_F(PosixFilesTest, UnreadableFileGivesPermissionDenied) {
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

TEST(PosixPathTest, BackslashIsAnOrdinaryCharacter) {
    EXPECT_EQ(asset_folder_for("a\\b/c\\d/app"), "a\\b/Resources/assets");
    EXPECT_EQ(asset_folder_for("C:\\app.exe"), "Resources/assets");
    EXPECT_EQ(remove_last_component("/x\\"), "/");
    EXPECT_EQ(join_path("C:", "x"), "C:/x");
    EXPECT_EQ(join_path("a\\", "x"), "a\\/x");
}

TEST(PosixPathTest, LeadingDoubleSlashIsNoSpecialRoot) {
    EXPECT_EQ(asset_folder_for("//server/share/bin/app"), "//server/share/Resources/assets");
    EXPECT_EQ(remove_last_component("//app"), "/");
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
    // The file itself: the emulator that runs a cross build's tests does not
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

}  // namespace
}  // namespace kelvo
