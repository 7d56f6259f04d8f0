// The operating-system layer's POSIX part: file handles, paths and the
// standard streams, shared by Linux and the browser (emscripten's POSIX calls
// over its in-memory file system). Where the executable lies is each
// platform's own (os_linux.cpp, os_web.cpp).
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "base/os.hpp"

namespace kelvo::os {
namespace {

IoError os_error(int err) {
    return IoError{std::error_code(err, std::system_category()),
                   std::system_category().message(err)};
}

int descriptor(std::intptr_t native) {
    return static_cast<int>(native);
}

void write_all(int fd, std::string_view text) noexcept {
    while (!text.empty()) {
        const ssize_t n = ::write(fd, text.data(), text.size());
        if (n <= 0) return;
        text.remove_prefix(static_cast<std::size_t>(n));
    }
}

}  // namespace

kelvo::expected<InputFile, IoError> InputFile::open(const std::string& utf8_path) {
    int fd = -1;
    do {
        fd = ::open(utf8_path.c_str(), O_RDONLY | O_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) return kelvo::unexpected(os_error(errno));
    return InputFile(fd);
}

InputFile::InputFile(InputFile&& other) noexcept : native_(other.native_) {
    other.native_ = -1;
}

InputFile& InputFile::operator=(InputFile&& other) noexcept {
    if (this != &other) {
        close();
        native_ = other.native_;
        other.native_ = -1;
    }
    return *this;
}

InputFile::~InputFile() {
    close();
}

void InputFile::close() noexcept {
    if (native_ >= 0) ::close(descriptor(native_));
    native_ = -1;
}

std::size_t InputFile::size_hint() const noexcept {
    struct stat info {};
    if (::fstat(descriptor(native_), &info) == 0 && info.st_size > 0) {
        return static_cast<std::size_t>(info.st_size);
    }
    return 0;
}

// Not const: it moves the file's position.
// NOLINTNEXTLINE(readability-make-member-function-const)
kelvo::expected<std::size_t, IoError> InputFile::read(void* buffer, std::size_t size) {
    for (;;) {
        const ssize_t n = ::read(descriptor(native_), buffer, size);
        if (n >= 0) return static_cast<std::size_t>(n);
        if (errno != EINTR) return kelvo::unexpected(os_error(errno));
    }
}

char path_separator() noexcept {
    return '/';
}

bool is_path_separator(char c) noexcept {
    return c == '/';
}

std::size_t path_root_length(std::string_view path) noexcept {
    return !path.empty() && path.front() == '/' ? 1 : 0;
}

bool joins_without_separator(std::string_view path) noexcept {
    return path.empty() || path.back() == '/';
}

void write_stdout(std::string_view text) {
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fflush(stdout);
}

void write_stderr(std::string_view text) noexcept {
    // write(2) directly: no allocation, no stdio buffering.
    write_all(STDERR_FILENO, text);
}

}  // namespace kelvo::os
