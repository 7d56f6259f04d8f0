#include "base/stop.hpp"

#include <cstdio>
#include <cstdlib>
#include <new>

#include "base/os.hpp"

namespace kelvo {
namespace {

using os::write_stderr;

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
    // Start-up lines are few: each goes out at once, also into a pipe.
    std::string text;
    text.reserve(line.size() + 1);
    text += line;
    text += '\n';
    os::write_stdout(text);
}

void print_text(std::string_view text) {
    os::write_stdout(text);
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
