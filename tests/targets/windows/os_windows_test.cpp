// The operating-system layer's cases that hold on Windows only: drive, UNC
// and device roots, both separators, Windows error codes, the wide-character
// API and the handles a GUI program inherits.
#define WIN32_LEAN_AND_MEAN
#ifndef NOMINMAX  // libstdc++ for mingw-w64 sets it already
#define NOMINMAX
#endif
#include <gtest/gtest.h>
#include <windows.h>

#include <cstdint>
#include <filesystem>
#include <random>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "app/assets.hpp"
#include "base/files.hpp"
#include "os_test_support.hpp"

namespace kelvo {
namespace {

using namespace std::string_literals;

// Through std::filesystem's own conversion, not the one under test.
std::string utf8_of_wide(std::wstring_view wide) {
    return test::utf8_of(std::filesystem::path(wide));
}

// What FormatMessageW says for `code`, without the closing line break.
std::string system_text(DWORD code) {
    std::vector<wchar_t> buffer(4096);
    const DWORD n =
        FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code, 0,
                       buffer.data(), static_cast<DWORD>(buffer.size()), nullptr);
    std::wstring_view text(buffer.data(), n);
    while (!text.empty() && (text.back() == L'\r' || text.back() == L'\n' || text.back() == L' ')) {
        text.remove_suffix(1);
    }
    return utf8_of_wide(text);
}

// `path` in the "\\?\" form, for the test's own file operations past
// MAX_PATH.
std::wstring long_form(const std::filesystem::path& path) {
    return L"\\\\?\\" + std::filesystem::absolute(path).make_preferred().wstring();
}

class Handle {
  public:
    explicit Handle(HANDLE h) : h_(h) {}
    Handle(Handle&& other) noexcept : h_(std::exchange(other.h_, nullptr)) {}
    Handle& operator=(Handle&&) = delete;
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;
    ~Handle() {
        if (valid()) CloseHandle(h_);
    }
    bool valid() const { return h_ != nullptr && h_ != INVALID_HANDLE_VALUE; }
    HANDLE get() const { return h_; }

  private:
    HANDLE h_;
};

bool write_wide(const std::wstring& path, std::string_view contents) {
    const Handle file(CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                  FILE_ATTRIBUTE_NORMAL, nullptr));
    DWORD written = 0;
    return file.valid() &&
           WriteFile(file.get(), contents.data(), static_cast<DWORD>(contents.size()), &written,
                     nullptr) &&
           written == contents.size();
}

TEST(WindowsPathTest, AssetFolderFromDriveUncAndDevicePaths) {
    struct Case {
        std::string exe;
        std::string expected;
    };
    const Case cases[] = {
        {"C:\\Program Files\\Kelvo\\bin\\kelvo_hex.exe",
         "C:\\Program Files\\Kelvo\\Resources\\assets"},
        // The first removal leaves the drive's root; the second finds nothing.
        {"C:\\app.exe", "C:\\Resources\\assets"},
        {"C:\\bin\\app.exe", "C:\\Resources\\assets"},
        {"c:/bin/app.exe", "c:/Resources\\assets"},
        {"C:\\kelvo\\bin\\", "C:\\Resources\\assets"},
        {"C:/x\\bin/app.exe", "C:/x\\Resources\\assets"},
        // Drive-relative: the drive stays, and no separator follows it.
        {"C:bin\\app.exe", "C:Resources\\assets"},
        {"C:app.exe", "C:Resources\\assets"},
        {"\\\\server\\share\\kelvo\\bin\\app.exe", "\\\\server\\share\\kelvo\\Resources\\assets"},
        {"\\\\server\\share\\bin\\app.exe", "\\\\server\\share\\Resources\\assets"},
        {"\\\\server\\share\\app.exe", "\\\\server\\share\\Resources\\assets"},
        {"//server/share/bin/app.exe", "//server/share/Resources\\assets"},
        {"\\\\?\\C:\\kelvo\\bin\\app.exe", "\\\\?\\C:\\kelvo\\Resources\\assets"},
        {"\\\\?\\C:\\app.exe", "\\\\?\\C:\\Resources\\assets"},
        {"\\\\?\\UNC\\server\\share\\bin\\app.exe", "\\\\?\\UNC\\server\\share\\Resources\\assets"},
        {"\\\\?\\unc\\server\\share\\app.exe", "\\\\?\\unc\\server\\share\\Resources\\assets"},
        {"\\bin\\app.exe", "\\Resources\\assets"},
        {"D:\\dossier \xc3\xa9\\bin\\\xc3\xbc \xc3\x9f.exe",
         "D:\\dossier \xc3\xa9\\Resources\\assets"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(asset_folder_for(c.exe), c.expected) << "exe path '" << c.exe << "'";
    }
}

TEST(WindowsPathTest, RemovalNeverTakesTheRoot) {
    struct Case {
        std::string path;
        std::string expected;
    };
    const Case cases[] = {
        {"C:\\", "C:\\"},
        {"C:/", "C:/"},
        {"C:", "C:"},
        {"C:\\a", "C:\\"},
        {"C:\\a\\\\", "C:\\"},
        {"C:a", "C:"},
        {"C:\\\\a", "C:\\"},
        {"\\\\server\\share\\", "\\\\server\\share\\"},
        {"\\\\server\\share", "\\\\server\\share"},
        {"\\\\server\\share\\a", "\\\\server\\share\\"},
        {"\\\\?\\C:\\", "\\\\?\\C:\\"},
        {"\\\\?\\C:\\a", "\\\\?\\C:\\"},
        {"\\\\?\\UNC\\server\\share\\a", "\\\\?\\UNC\\server\\share\\"},
        {"\\\\.\\pipe\\name", "\\\\.\\pipe\\"},
        {"\\", "\\"},
        {"\\a", "\\"},
        {"a\\b/c", "a\\b"},
        {"a/b\\c", "a/b"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(remove_last_component(c.path), c.expected) << "path '" << c.path << "'";
    }
}

TEST(WindowsPathTest, JoinPutsABackslashWhereOneIsNeeded) {
    struct Case {
        std::string_view folder;
        std::string_view name;
        std::string_view expected;
    };
    const Case cases[] = {
        {"assets", "a.png", "assets\\a.png"},
        {"assets\\", "a.png", "assets\\a.png"},
        {"assets/", "a.png", "assets/a.png"},
        {"C:\\", "a.png", "C:\\a.png"},
        {"C:", "a.png", "C:a.png"},
        {"\\\\server\\share", "a.png", "\\\\server\\share\\a.png"},
        {"", "a.png", "a.png"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(join_path(c.folder, c.name), c.expected) << c.folder << " + " << c.name;
    }
}

TEST(CurrentExeTest, IsThePathTheOsReports) {
    const auto exe = current_exe();
    ASSERT_TRUE(exe.has_value()) << exe.error();
    std::wstring wide(32768, L'\0');
    const DWORD n = GetModuleFileNameW(nullptr, wide.data(), static_cast<DWORD>(wide.size()));
    ASSERT_GT(n, 0u);
    wide.resize(n);
    EXPECT_EQ(*exe, utf8_of_wide(wide));
    // And back: the UTF-8 text names the same file.
    EXPECT_EQ(test::fs_path(*exe).wstring(), wide);
    EXPECT_EQ(std::filesystem::path(wide).filename(), "app_tests.exe");
}

// A fresh folder whose name holds a space and letters beyond ASCII.
class WindowsFilesTest : public ::testing::Test {
  protected:
    void SetUp() override {
        dir_ = folder_.path() / test::fs_path("dossier \xc3\xa9");
        std::filesystem::create_directory(dir_);
    }

    // `levels` components of 40 letters below the folder, made with the
    // "\\?\" form: past MAX_PATH for more than 5.
    std::filesystem::path deep_folder(int levels) const {
        std::filesystem::path deep = dir_;
        for (int i = 0; i < levels; ++i) {
            deep /= std::string(40, static_cast<char>('a' + i));
            const std::wstring wide = long_form(deep);
            if (!CreateDirectoryW(wide.c_str(), nullptr)) {
                ADD_FAILURE() << "CreateDirectoryW: " << system_text(GetLastError());
            }
        }
        return deep;
    }

    test::TempFolder folder_;
    std::filesystem::path dir_;
};

TEST_F(WindowsFilesTest, OpenFailuresGiveTheWindowsError) {
    std::filesystem::create_directory(dir_ / "sub");
    ASSERT_TRUE(test::write_file(dir_ / "plain.txt", "x"));
    const std::string dir = test::utf8_of(dir_);
    struct Case {
        const char* name;
        std::string path;
        DWORD code;
    };
    const Case cases[] = {
        {"missing file", dir + "\\missing.txt", ERROR_FILE_NOT_FOUND},
        {"missing folder", dir + "\\no\\such\\file.txt", ERROR_PATH_NOT_FOUND},
        {"file used as a folder", dir + "\\plain.txt\\x", ERROR_PATH_NOT_FOUND},
        {"folder", dir + "\\sub", ERROR_ACCESS_DENIED},
        {"path not valid UTF-8", dir + "\\\xff.txt", ERROR_NO_UNICODE_TRANSLATION},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto text = read_file_to_string(c.path);
        ASSERT_FALSE(text.has_value());
        EXPECT_EQ(text.error().code.value(), static_cast<int>(c.code));
        EXPECT_EQ(text.error().message, system_text(c.code));
        const auto bytes = read_file_to_bytes(c.path);
        ASSERT_FALSE(bytes.has_value());
        EXPECT_EQ(bytes.error().code.value(), static_cast<int>(c.code));
        EXPECT_EQ(bytes.error().message, system_text(c.code));
    }
}

TEST_F(WindowsFilesTest, WidePathRoundTrip) {
    // Written through the wide API under a name with a letter outside the
    // BMP (a surrogate pair in UTF-16), read back through its UTF-8 name with
    // either separator.
    const std::wstring wide_name = L"\U0001F600 \u00fc\u00df.txt";
    ASSERT_TRUE(write_wide(dir_.wstring() + L"\\" + wide_name, "contents \xc3\xa9"));
    const std::string utf8_name = "\xf0\x9f\x98\x80 \xc3\xbc\xc3\x9f.txt";
    ASSERT_EQ(utf8_of_wide(wide_name), utf8_name);
    for (const char sep : {'\\', '/'}) {
        const std::string p = test::utf8_of(dir_) + sep + utf8_name;
        SCOPED_TRACE(p);
        EXPECT_EQ(read_file_to_string(p).value_or("<error>"), "contents \xc3\xa9");
    }
}

TEST_F(WindowsFilesTest, PathLongerThanMaxPathIsRead) {
    const std::filesystem::path deep = deep_folder(8);
    const std::filesystem::path file = deep / test::fs_path("\xc3\xbc.txt");
    ASSERT_GT(file.wstring().size(), std::size_t{MAX_PATH});
    ASSERT_TRUE(write_wide(long_form(file), "deep"));
    // Plain UTF-8, neither absolute-and-prefixed nor with backslashes only.
    std::string p = test::utf8_of(file);
    for (char& c : p) {
        if (c == '\\') c = '/';
    }
    EXPECT_EQ(read_file_to_string(p).value_or("<error>"), "deep");
}

TEST_F(WindowsFilesTest, FileHeldOpenForWritingIsStillRead) {
    const std::wstring path = (dir_ / "log.txt").wstring();
    const Handle writer(CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                    nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
    ASSERT_TRUE(writer.valid()) << system_text(GetLastError());
    DWORD written = 0;
    ASSERT_TRUE(WriteFile(writer.get(), "held", 4, &written, nullptr));
    EXPECT_EQ(read_file_to_string(test::utf8_of(dir_ / "log.txt")).value_or("<error>"), "held");
}

TEST(WindowsPipeTest, PipeWithoutAKnownSizeIsReadToItsEnd) {
    // A named pipe has no size, so the reader must grow its buffer, and it
    // ends when the writer closes it (ERROR_BROKEN_PIPE, not a failure).
    std::random_device random;
    const std::wstring name = L"\\\\.\\pipe\\kelvo_" + std::to_wstring(random());
    // The writer owns the server end: closing it ends the stream.
    const HANDLE server = CreateNamedPipeW(name.c_str(), PIPE_ACCESS_OUTBOUND,
                                           PIPE_TYPE_BYTE | PIPE_WAIT, 1, 65536, 65536, 0, nullptr);
    ASSERT_NE(server, INVALID_HANDLE_VALUE) << system_text(GetLastError());
    std::string payload;
    for (int i = 0; payload.size() < 300000; ++i) payload += "\xe2\x82\xac" + std::to_string(i);
    std::thread writer([&payload, end = Handle(server)] {
        if (!ConnectNamedPipe(end.get(), nullptr) && GetLastError() != ERROR_PIPE_CONNECTED) {
            return;
        }
        std::string_view rest = payload;
        while (!rest.empty()) {
            DWORD written = 0;
            const auto chunk = static_cast<DWORD>(std::min<std::size_t>(rest.size(), 7000));
            if (!WriteFile(end.get(), rest.data(), chunk, &written, nullptr)) break;
            rest.remove_prefix(written);
        }
        // Not DisconnectNamedPipe, which would drop what is still unread.
        FlushFileBuffers(end.get());
    });
    const auto text = read_file_to_string(utf8_of_wide(name));
    writer.join();
    ASSERT_TRUE(text.has_value()) << text.error().message;
    EXPECT_EQ(text->size(), payload.size());
    EXPECT_TRUE(*text == payload);
}

// Runs `command_line` with its standard output and error going to the
// handles given; returns its exit code.
DWORD run_with_handles(const std::wstring& exe, std::wstring command_line, HANDLE out, HANDLE err) {
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = nullptr;
    startup.hStdOutput = out;
    startup.hStdError = err;
    PROCESS_INFORMATION process{};
    if (!CreateProcessW(exe.c_str(), command_line.data(), nullptr, nullptr, TRUE, 0, nullptr,
                        nullptr, &startup, &process)) {
        ADD_FAILURE() << "CreateProcessW: " << system_text(GetLastError());
        return 0xFFFFFFFF;
    }
    const Handle thread(process.hThread);
    const Handle child(process.hProcess);
    WaitForSingleObject(child.get(), INFINITE);
    DWORD code = 0xFFFFFFFF;
    GetExitCodeProcess(child.get(), &code);
    return code;
}

HANDLE inheritable_file(const std::wstring& path, DWORD access, DWORD disposition) {
    SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    return CreateFileW(path.c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit,
                       disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
}

TEST_F(WindowsFilesTest, LongExecutablePathIsNotCutShort) {
    // A copy of this test program under a path longer than the first buffer,
    // in a folder with a space and non-ASCII letters, checks its own path in
    // a child process. (Below MAX_PATH: CreateProcessW under Wine starts
    // nothing from longer paths.)
    const std::filesystem::path copy = deep_folder(3) / "app_tests.exe";
    ASSERT_GT(copy.wstring().size(), 160u);
    ASSERT_LT(copy.wstring().size(), std::size_t{MAX_PATH});
    std::wstring self(32768, L'\0');
    self.resize(GetModuleFileNameW(nullptr, self.data(), static_cast<DWORD>(self.size())));
    ASSERT_TRUE(CopyFileW(self.c_str(), long_form(copy).c_str(), TRUE))
        << system_text(GetLastError());
    // With the DLLs beside it, where a build keeps them there.
    for (const auto& entry :
         std::filesystem::directory_iterator(std::filesystem::path(self).parent_path())) {
        if (entry.path().extension() != ".dll") continue;
        const std::wstring to = long_form(copy.parent_path() / entry.path().filename());
        ASSERT_TRUE(CopyFileW(entry.path().wstring().c_str(), to.c_str(), TRUE))
            << system_text(GetLastError());
    }
    const std::wstring log = (dir_ / "child.txt").wstring();
    DWORD code = 0xFFFFFFFF;
    {
        const Handle out(inheritable_file(log, GENERIC_WRITE, CREATE_ALWAYS));
        ASSERT_TRUE(out.valid()) << system_text(GetLastError());
        code = run_with_handles(
            copy.wstring(), L"app_tests.exe --gtest_filter=CurrentExeTest.IsThePathTheOsReports",
            out.get(), out.get());
    }
    EXPECT_EQ(code, 0u) << read_file_to_string(test::utf8_of(log)).value_or("");
}

// The GUI-subsystem probe beside this test program: it writes a few lines
// with the program's own writers and ends with a stop.
std::wstring gui_probe() {
    std::wstring self(32768, L'\0');
    self.resize(GetModuleFileNameW(nullptr, self.data(), static_cast<DWORD>(self.size())));
    return (std::filesystem::path(self).parent_path() / "gui_stdout_probe.exe").wstring();
}

constexpr std::string_view probe_report = "first line\nsecond line\nFound 3 shaders\n";
constexpr std::string_view probe_stderr = "\"the probe stops here\"\n";

TEST_F(WindowsFilesTest, GuiProgramsOutputReachesAFile) {
    const std::wstring out_path = (dir_ / "out.txt").wstring();
    const std::wstring err_path = (dir_ / "err.txt").wstring();
    DWORD code = 0;
    {
        const Handle out(inheritable_file(out_path, GENERIC_WRITE, CREATE_ALWAYS));
        const Handle err(inheritable_file(err_path, GENERIC_WRITE, CREATE_ALWAYS));
        ASSERT_TRUE(out.valid() && err.valid()) << system_text(GetLastError());
        code = run_with_handles(gui_probe(), L"gui_stdout_probe.exe", out.get(), err.get());
    }
    EXPECT_EQ(code, 1u);
    const std::string out = read_file_to_string(test::utf8_of(out_path)).value_or("<error>");
    const std::string exe_line = "current_exe = " + utf8_of_wide(gui_probe()) + "\n";
    EXPECT_EQ(out, exe_line + std::string(probe_report));
    EXPECT_EQ(read_file_to_string(test::utf8_of(err_path)).value_or("<error>"), probe_stderr);
}

TEST(WindowsGuiTest, GuiProgramsOutputReachesAPipeLineByLine) {
    SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    HANDLE read_end = nullptr;
    HANDLE write_end = nullptr;
    ASSERT_TRUE(CreatePipe(&read_end, &write_end, &inherit, 0));
    const Handle reader(read_end);
    SetHandleInformation(read_end, HANDLE_FLAG_INHERIT, 0);
    // The probe waits after its first line until this is set: only a line
    // that has really gone out lets it go on.
    std::random_device random;
    const std::wstring event_name = L"kelvo_probe_" + std::to_wstring(random());
    const Handle first_line_seen(CreateEventW(nullptr, TRUE, FALSE, event_name.c_str()));
    ASSERT_TRUE(first_line_seen.valid());

    const std::string exe_line = "current_exe = " + utf8_of_wide(gui_probe()) + "\n";
    std::string got;
    DWORD code = 0;
    std::thread child([&] {
        const Handle writer(write_end);
        code = run_with_handles(gui_probe(), L"gui_stdout_probe.exe " + event_name, writer.get(),
                                writer.get());
    });
    char buffer[4096];
    DWORD n = 0;
    while (ReadFile(reader.get(), buffer, sizeof buffer, &n, nullptr) && n > 0) {
        got.append(buffer, n);
        if (got.size() >= exe_line.size()) SetEvent(first_line_seen.get());
    }
    child.join();
    EXPECT_EQ(code, 1u);
    EXPECT_EQ(got, exe_line + std::string(probe_report) + std::string(probe_stderr));
}

}  // namespace
}  // namespace kelvo
