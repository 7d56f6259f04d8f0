// The browser draws a frame only once the program gives control back: each
// loop pass ends by suspending until the next animation frame (app/pacing_web.js).
#include "app/pacing.hpp"

extern "C" void kelvo_wait_for_animation_frame();

namespace kelvo {

void wait_for_next_frame() {
    kelvo_wait_for_animation_frame();
}

}  // namespace kelvo
