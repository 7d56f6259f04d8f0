#include "base/stop.hpp"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <new>

namespace kelvo {
namespace {

// write(2) directly: no allocation, no stdio buffering, usable from the
// new-handler and from destructors during a stop.
void write_stderr(std::string_view text) {
    while (!text.empty()) {
        const ssize_t n = ::write(STDERR_FILENO, text.data(), text.size());
        if (n <= 0) return;
        text.remove_prefix(static_cast<std::size_t>(n));
    }
}

void write_line(std::string_view message) {
    // Standard output may hold start-up lines not yet flushed; they come first.
    std::fflush(stdout);
    write_stderr(message);
    write_stderr("\n");
}

[[noreturn]] void on_out_of_memory() {
    write_stderr("fatal runtime error: out of memory\n");
    std::abort();
}

}  // namespace

Stop stop(std::string message) {
    write_line(message);
    return Stop{std::move(message)};
}

void fatal(std::string_view message) {
    write_line(message);
    std::_Exit(EXIT_FAILURE);
}

void install_out_of_memory_handler() {
    std::set_new_handler(on_out_of_memory);
}

void print_line(std::string_view line) {
    std::fwrite(line.data(), 1, line.size(), stdout);
    std::fputc('\n', stdout);
    // Start-up lines are few: show each at once, also when stdout is a pipe.
    std::fflush(stdout);
}

std::string quoted(std::string_view text) {
    std::string out;
    out.reserve(text.size() + 2);
    out += '"';
    out += text;
    out += '"';
    return out;
}

}  // namespace kelvo
