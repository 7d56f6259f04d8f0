// A GUI-subsystem program, as the Windows build of kelvo_hex is: no console
// of its own, so its output reaches only what its standard handles were
// redirected to. It writes with the program's own writers.
//
//   gui_stdout_probe [<event name>]
//
// With an event name it waits after its first line until the event is set,
// so that a reader can show that the line went out on its own.
#define WIN32_LEAN_AND_MEAN
#ifndef NOMINMAX  // libstdc++ for mingw-w64 sets it already
#define NOMINMAX
#endif
#include <windows.h>

#include "app/assets.hpp"
#include "base/stop.hpp"

int main(int argc, char** argv) {
    const auto exe = kelvo::current_exe();
    kelvo::print_line(kelvo::executable_line(exe.value_or("")));
    if (argc > 1) {
        const HANDLE seen = OpenEventA(SYNCHRONIZE, FALSE, argv[1]);
        // Long enough for any reader; then the output shows the wait failed.
        if (seen == nullptr || WaitForSingleObject(seen, 60000) != WAIT_OBJECT_0) {
            kelvo::print_line("the first line was not seen");
        }
        if (seen != nullptr) CloseHandle(seen);
    }
    kelvo::print_line("first line");
    kelvo::print_text("second line\nFound 3 shaders\n");
    (void)kelvo::stop(kelvo::quoted("the probe stops here"));
    return 1;
}
