// Keeps the GL driver's shared objects loaded until the process ends.
//
// SDL and libGL unload the driver (dlclose) at shutdown. Under
// LeakSanitizer the driver's own leftovers then show up from "<unknown
// module>" and cannot be suppressed by library name; pinned, they keep their
// names (tests/lsan.supp). Only sanitizer builds pin anything; the code is
// in the platform's file of the operating-system layer (os_posix.cpp).
#pragma once

namespace kelvo {

// Call once the GL context exists, so that the driver is loaded.
void pin_gl_driver_modules();

}  // namespace kelvo
