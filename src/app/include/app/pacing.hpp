// What ends each pass of the main loop, after the frame is swapped: waiting
// for the next frame. One file per platform, which CMake picks
// (KELVO_PACING_SOURCE): on the desktop the swap itself already waits.
#pragma once

namespace kelvo {

void wait_for_next_frame();

}  // namespace kelvo
