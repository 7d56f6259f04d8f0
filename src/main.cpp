// kelvo_hex: the entry sequence and the release order.
//
// start_up makes everything in order and hands it here in one value, so
// everything is released in reverse order of acquisition when main()
// returns, after a quit and after a stop alike: the loop state, made last,
// goes first; SDL goes last. In a browser start-up's steps take turns with
// the page (os::end_of_step).
#include <cstdlib>

#include "app/loop.hpp"
#include "app/startup.hpp"
#include "base/os.hpp"
#include "base/stop.hpp"

int main() {
    kelvo::install_out_of_memory_handler();
    // Start-up in steps, each a short task of the browser's (base/os.hpp).
    kelvo::os::take_turns_between_steps();
    auto started = kelvo::start_up();
    if (!started) return EXIT_FAILURE;
    if (!kelvo::run_loop(started->loop)) return EXIT_FAILURE;
    return EXIT_SUCCESS;
}
