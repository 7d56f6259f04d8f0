// kelvo_hex: the entry sequence and the release order.
//
// start_up makes everything in order and hands it here in one value, so
// everything is released in reverse order of acquisition when main()
// returns, after a quit and after a stop alike: the loop state, made last,
// goes first; SDL goes last.
#include <cstdlib>

#include "app/loop.hpp"
#include "app/startup.hpp"
#include "base/stop.hpp"

int main() {
    kelvo::install_out_of_memory_handler();
    auto started = kelvo::start_up();
    if (!started) return EXIT_FAILURE;
    if (!kelvo::run_loop(started->loop)) return EXIT_FAILURE;
    return EXIT_SUCCESS;
}
