// The swap waits for the display, so the loop itself does not.
#include "app/pacing.hpp"

namespace kelvo {

void wait_for_next_frame() {}

}  // namespace kelvo
