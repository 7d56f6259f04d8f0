// The browser draws a frame only once the program gives control back: each
// loop pass ends by suspending until the next animation frame (app/pacing_web.js).
#include "app/pacing.hpp"

extern "C" void kelvo_wait_for_animation_frame(int frame_drawn);

namespace kelvo {

void wait_for_next_frame() {
    kelvo_wait_for_animation_frame(1);
}

// The browser runs no animation frames for a hidden page: the wait lasts
// until it is shown again. (SDL's own wait would spin here, blocking the
// page's events.)
void wait_while_unseen() {
    kelvo_wait_for_animation_frame(0);
}

}  // namespace kelvo
