// The swap waits for the display, so the loop itself does not. While the
// window is unseen nothing is swapped, and SDL's wait for an event blocks
// (on the X connection, on the thread's message queue) instead.
#include <SDL.h>

#include "app/pacing.hpp"

namespace kelvo {

void wait_for_next_frame() {}

void wait_while_unseen() {
    // An error only ends this one wait: the next pass looks again.
    (void)SDL_WaitEvent(nullptr);
}

}  // namespace kelvo
