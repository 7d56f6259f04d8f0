// What ends each pass of the main loop: after the frame is swapped, waiting
// for the next frame; while nobody sees the window, waiting without drawing.
// One file per platform, which CMake picks (KELVO_PACING_SOURCE): on the
// desktop the swap itself already waits.
#pragma once

namespace kelvo {

void wait_for_next_frame();

// Until something may have changed: on the desktop the next event in SDL's
// queue (left there for the next pass to drain); in a browser, which runs no
// animation frames for a hidden page, the next animation frame.
void wait_while_unseen();

}  // namespace kelvo
