// The operating-system layer on Windows: the wide-character API inside,
// UTF-8 text outside.
#define WIN32_LEAN_AND_MEAN
#define NOMINMAX
#include <windows.h>

#include <algorithm>
#include <climits>
#include <memory>
#include <string>

#include "base/os.hpp"

namespace kelvo::os {
namespace {

// Paths this long need the "\\?\" form, unless long paths are switched on
// for the whole machine and in the program's manifest.
constexpr std::size_t long_path = MAX_PATH;

std::string to_utf8(std::wstring_view wide) {
    if (wide.empty()) return {};
    // Flags 0: an unpaired surrogate becomes U+FFFD rather than an error.
    const int wide_size = static_cast<int>(std::min<std::size_t>(wide.size(), INT_MAX));
    const int size =
        WideCharToMultiByte(CP_UTF8, 0, wide.data(), wide_size, nullptr, 0, nullptr, nullptr);
    if (size <= 0) return {};
    std::string out(static_cast<std::size_t>(size), '\0');
    WideCharToMultiByte(CP_UTF8, 0, wide.data(), wide_size, out.data(), size, nullptr, nullptr);
    return out;
}

struct LocalFreeDeleter {
    void operator()(wchar_t* p) const noexcept { LocalFree(p); }
};

std::string error_text(DWORD code) {
    wchar_t* raw = nullptr;
    const DWORD n = FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, code, 0,
        // With ALLOCATE_BUFFER the argument is where the buffer's address goes.
        reinterpret_cast<wchar_t*>(&raw),  // NOLINT(cppcoreguidelines-pro-type-reinterpret-cast)
        0, nullptr);
    const std::unique_ptr<wchar_t, LocalFreeDeleter> owner(raw);
    if (n == 0 || raw == nullptr) return "error " + std::to_string(code);
    std::wstring_view text(raw, n);
    // System messages end in a line break.
    while (!text.empty() && (text.back() == L'\r' || text.back() == L'\n' || text.back() == L' ')) {
        text.remove_suffix(1);
    }
    return to_utf8(text);
}

IoError os_error(DWORD code) {
    return IoError{std::error_code(static_cast<int>(code), std::system_category()),
                   error_text(code)};
}

kelvo::expected<std::wstring, DWORD> to_wide(std::string_view utf8) {
    if (utf8.empty()) return std::wstring();
    if (utf8.size() > INT_MAX) return kelvo::unexpected(DWORD{ERROR_FILENAME_EXCED_RANGE});
    const int utf8_size = static_cast<int>(utf8.size());
    const int size =
        MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8.data(), utf8_size, nullptr, 0);
    if (size <= 0) return kelvo::unexpected(GetLastError());
    std::wstring out(static_cast<std::size_t>(size), L'\0');
    MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8.data(), utf8_size, out.data(), size);
    return out;
}

bool is_separator(wchar_t c) {
    return c == L'\\' || c == L'/';
}

// A long path in the "\\?\" form, which CreateFileW takes past MAX_PATH; it
// must be absolute, with backslashes and no "." or "..", as GetFullPathNameW
// makes it.
kelvo::expected<std::wstring, DWORD> win32_path(const std::string& utf8) {
    auto wide = to_wide(utf8);
    if (!wide || wide->size() < long_path) return wide;
    if (wide->starts_with(L"\\\\?\\")) return wide;
    std::wstring full(wide->size() + MAX_PATH, L'\0');
    for (;;) {
        const DWORD n =
            GetFullPathNameW(wide->c_str(), static_cast<DWORD>(full.size()), full.data(), nullptr);
        if (n == 0) return kelvo::unexpected(GetLastError());
        if (n < full.size()) {
            full.resize(n);
            break;
        }
        full.resize(n);
    }
    if (full.size() >= 2 && is_separator(full[0]) && is_separator(full[1])) {
        return L"\\\\?\\UNC\\" + full.substr(2);
    }
    return L"\\\\?\\" + full;
}

HANDLE handle_of(std::intptr_t native) {
    // NOLINTNEXTLINE(cppcoreguidelines-pro-type-reinterpret-cast,performance-no-int-to-ptr)
    return reinterpret_cast<HANDLE>(native);
}

std::intptr_t native_of(HANDLE handle) {
    // NOLINTNEXTLINE(cppcoreguidelines-pro-type-reinterpret-cast)
    return reinterpret_cast<std::intptr_t>(handle);
}

const std::intptr_t no_handle = native_of(INVALID_HANDLE_VALUE);

void write_all(DWORD which, std::string_view text) noexcept {
    const HANDLE out = GetStdHandle(which);
    // A GUI program started without redirection has no standard handles.
    if (out == nullptr || out == INVALID_HANDLE_VALUE) return;
    while (!text.empty()) {
        DWORD written = 0;
        const auto chunk = static_cast<DWORD>(std::min<std::size_t>(text.size(), 1u << 30));
        if (WriteFile(out, text.data(), chunk, &written, nullptr) == 0 || written == 0) return;
        text.remove_prefix(written);
    }
}

bool is_drive(std::string_view path) {
    if (path.size() < 2 || path[1] != ':') return false;
    const unsigned letter = static_cast<unsigned char>(path[0]) | 0x20u;
    return letter >= 'a' && letter <= 'z';
}

// From `start`, past `components` path components and the separator after
// the last one.
std::size_t past_components(std::string_view path, std::size_t start, int components) {
    std::size_t i = start;
    for (int k = 0; k < components && i < path.size(); ++k) {
        while (i < path.size() && !is_path_separator(path[i])) ++i;
        if (i < path.size()) ++i;
    }
    return i;
}

}  // namespace

kelvo::expected<std::string, std::string> executable_path() {
    // Room for most paths; a longer one grows it (the tests take that way).
    std::wstring buffer(128, L'\0');
    for (;;) {
        const DWORD n =
            GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
        if (n == 0) return kelvo::unexpected(error_text(GetLastError()));
        if (n < buffer.size()) {
            buffer.resize(n);
            return to_utf8(buffer);
        }
        // Cut short (n is the buffer's size): try again with more room.
        buffer.resize(buffer.size() * 2);
    }
}

kelvo::expected<InputFile, IoError> InputFile::open(const std::string& utf8_path) {
    const auto wide = win32_path(utf8_path);
    if (!wide) return kelvo::unexpected(os_error(wide.error()));
    const HANDLE file = CreateFileW(wide->c_str(), GENERIC_READ,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return kelvo::unexpected(os_error(GetLastError()));
    return InputFile(native_of(file));
}

InputFile::InputFile(InputFile&& other) noexcept : native_(other.native_) {
    other.native_ = no_handle;
}

InputFile& InputFile::operator=(InputFile&& other) noexcept {
    if (this != &other) {
        close();
        native_ = other.native_;
        other.native_ = no_handle;
    }
    return *this;
}

InputFile::~InputFile() {
    close();
}

void InputFile::close() noexcept {
    if (native_ != no_handle) CloseHandle(handle_of(native_));
    native_ = no_handle;
}

std::size_t InputFile::size_hint() const noexcept {
    LARGE_INTEGER size{};
    if (GetFileType(handle_of(native_)) != FILE_TYPE_DISK) return 0;
    if (GetFileSizeEx(handle_of(native_), &size) == 0 || size.QuadPart <= 0) return 0;
    return static_cast<std::size_t>(size.QuadPart);
}

// Not const: it moves the file's position.
// NOLINTNEXTLINE(readability-make-member-function-const)
kelvo::expected<std::size_t, IoError> InputFile::read(void* buffer, std::size_t size) {
    DWORD got = 0;
    const auto chunk = static_cast<DWORD>(std::min<std::size_t>(size, 1u << 30));
    if (ReadFile(handle_of(native_), buffer, chunk, &got, nullptr) != 0) return got;
    const DWORD error = GetLastError();
    // A pipe whose writer has closed it has simply ended.
    if (error == ERROR_BROKEN_PIPE || error == ERROR_HANDLE_EOF) return 0;
    return kelvo::unexpected(os_error(error));
}

char path_separator() noexcept {
    return '\\';
}

bool is_path_separator(char c) noexcept {
    return c == '\\' || c == '/';
}

std::size_t path_root_length(std::string_view path) noexcept {
    const auto sep = [&](std::size_t i) { return i < path.size() && is_path_separator(path[i]); };
    if (sep(0) && sep(1)) {
        // "\\?\" and "\\.\": the device or volume name is the root, or
        // "UNC\server\share\" after it.
        if (path.size() >= 4 && (path[2] == '?' || path[2] == '.') && sep(3)) {
            const std::string_view rest = path.substr(4);
            const bool unc = rest.size() >= 4 && (rest[0] | 0x20) == 'u' &&
                             (rest[1] | 0x20) == 'n' && (rest[2] | 0x20) == 'c' &&
                             is_path_separator(rest[3]);
            return unc ? past_components(path, 8, 2) : past_components(path, 4, 1);
        }
        // "\\server\share\".
        return past_components(path, 2, 2);
    }
    if (is_drive(path)) return sep(2) ? 3 : 2;
    return sep(0) ? 1 : 0;
}

bool joins_without_separator(std::string_view path) noexcept {
    // "C:name" names a file in drive C's current folder.
    return path.empty() || is_path_separator(path.back()) || (path.size() == 2 && is_drive(path));
}

void write_stdout(std::string_view text) {
    // Straight to the handle: no text-mode "\r\n", no buffer to flush.
    write_all(STD_OUTPUT_HANDLE, text);
}

void write_stderr(std::string_view text) noexcept {
    write_all(STD_ERROR_HANDLE, text);
}

// The program has its thread to itself.
void take_turns_between_steps() noexcept {}
void end_of_step() noexcept {}

}  // namespace kelvo::os
