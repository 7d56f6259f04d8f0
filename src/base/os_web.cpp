// Where the executable lies, in the browser. There is no /proc/self/exe: the
// program is laid out at /app as a bundle is, bin/kelvo_hex beside
// Resources/assets (the preload's target). The rest is the POSIX part
// (os_posix.cpp), over emscripten's in-memory file system.
#include "base/os.hpp"

// Suspends the program until the browser's next task (app/pacing_web.js).
extern "C" void kelvo_yield_to_browser();

namespace kelvo::os {

namespace {
bool turns_between_steps = false;
}  // namespace

kelvo::expected<std::string, std::string> executable_path() {
    return std::string("/app/bin/kelvo_hex");
}

void take_turns_between_steps() noexcept {
    turns_between_steps = true;
}

void end_of_step() noexcept {
    if (turns_between_steps) kelvo_yield_to_browser();
}

}  // namespace kelvo::os
