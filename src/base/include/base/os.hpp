// What differs between operating systems, behind one interface.
//
// The target's settings pick what implements it: os_windows.cpp, or the
// POSIX part os_posix.cpp with the platform's own os_linux.cpp or os_web.cpp
// (where the executable lies). Paths are UTF-8 text everywhere in the program; only
// this layer turns them into what the OS takes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <system_error>

#include "base/expected.hpp"

namespace kelvo {

struct IoError {
    std::error_code code;
    std::string message;  // the OS text, or "stream did not contain valid UTF-8"
};

namespace os {

// The running executable's path as the OS reports it (on POSIX its bytes as
// they are, on Windows converted to UTF-8), or the OS error text.
kelvo::expected<std::string, std::string> executable_path();

// A file opened for reading; closed exactly once, by its destructor.
class InputFile {
  public:
    static kelvo::expected<InputFile, IoError> open(const std::string& utf8_path);

    InputFile(InputFile&& other) noexcept;
    InputFile& operator=(InputFile&& other) noexcept;
    InputFile(const InputFile&) = delete;
    InputFile& operator=(const InputFile&) = delete;
    ~InputFile();

    // The size the OS reports, 0 where it knows none (a pipe). A hint only:
    // the file may change while it is read.
    std::size_t size_hint() const noexcept;

    // Up to `size` bytes into `buffer`; 0 at the end of the file. An
    // interrupted read is retried here.
    kelvo::expected<std::size_t, IoError> read(void* buffer, std::size_t size);

  private:
    explicit InputFile(std::intptr_t native) noexcept : native_(native) {}
    void close() noexcept;

    std::intptr_t native_;  // a file descriptor or a HANDLE
};

// The separator the program puts between path components.
char path_separator() noexcept;

bool is_path_separator(char c) noexcept;

// Length of the path's root, the part that removing components never takes
// away ("/" on POSIX; "C:\", "\\server\share\" and the like on Windows).
std::size_t path_root_length(std::string_view path) noexcept;

// Whether a component can follow `path` without a separator in between: the
// path is empty, ends in a separator, or (Windows) is a bare drive "C:".
bool joins_without_separator(std::string_view path) noexcept;

// Standard output: the text as it is, at once (a pipe reader sees each line
// as it is written).
void write_stdout(std::string_view text);

// Standard error, unbuffered and without allocating: usable from the
// new-handler and from destructors during a stop.
void write_stderr(std::string_view text) noexcept;

// Long work in steps (start-up). In a browser the program shares the page's
// main thread, and the end of a step gives the browser its turn (input,
// painting, the page's scripts) before the next step, so that no one task
// holds the thread long; elsewhere it does nothing. There the program is
// suspended until its turn comes back, which works only on a path of direct
// calls from main() (a test's cases are called through pointers): steps
// end so only once main() has called take_turns_between_steps().
void take_turns_between_steps() noexcept;
void end_of_step() noexcept;

}  // namespace os
}  // namespace kelvo
