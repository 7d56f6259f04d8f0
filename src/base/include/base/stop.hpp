// How the program ends on a failure.
//
// A failure travels up as a value until a caller that cannot go on turns it
// into a Stop: stop() writes the message to standard error at that moment,
// then the Stop value keeps travelling to main(), so every owner on the way
// releases what it holds (in reverse order of acquisition) before main()
// returns a non-zero status.
//
// Failures that cannot travel as values (a release check inside a
// destructor, which may already run during another stop; an unloaded GL
// entry point) use fatal(): it writes the message and ends the process at
// once.
#pragma once

#include <string>
#include <string_view>

namespace kelvo {

struct Stop {
    std::string message;
};

// Writes `message` and a newline to standard error and returns the Stop that
// carries it up to main().
[[nodiscard]] Stop stop(std::string message);

// Writes `message` and a newline to standard error and ends the process with
// status 1, without unwinding.
[[noreturn]] void fatal(std::string_view message);

// Running out of memory ends the process at once with
// "fatal runtime error: out of memory" and abort(): nothing is released.
void install_out_of_memory_handler();

// One start-up line on standard output.
void print_line(std::string_view line);

// Start-up lines already ending in newlines, on standard output as they are.
void print_text(std::string_view text);

// A failure text as a stop shows it: in double quotes, unchanged inside.
std::string quoted(std::string_view text);

}  // namespace kelvo
