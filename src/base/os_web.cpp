// Where the executable lies, in the browser. There is no /proc/self/exe: the
// program is laid out at /app as a bundle is, bin/kelvo_hex beside
// Resources/assets (the preload's target). The rest is the POSIX part
// (os_posix.cpp), over emscripten's in-memory file system.
#include "base/os.hpp"

namespace kelvo::os {

kelvo::expected<std::string, std::string> executable_path() {
    return std::string("/app/bin/kelvo_hex");
}

}  // namespace kelvo::os
