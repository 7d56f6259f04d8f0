// Where the executable lies, on Linux: /proc/self/exe, which the kernel
// gives with every link resolved. The rest is the POSIX part (os_posix.cpp).
#include <unistd.h>

#include <cerrno>
#include <system_error>
#include <vector>

#include "base/os.hpp"

namespace kelvo::os {

kelvo::expected<std::string, std::string> executable_path() {
    std::vector<char> buffer(256);
    for (;;) {
        const ssize_t n = ::readlink("/proc/self/exe", buffer.data(), buffer.size());
        if (n < 0) return kelvo::unexpected(std::system_category().message(errno));
        if (static_cast<std::size_t>(n) < buffer.size()) {
            return std::string(buffer.data(), static_cast<std::size_t>(n));
        }
        // Possibly cut short: try again with more room.
        buffer.resize(buffer.size() * 2);
    }
}

// The program has its thread to itself.
void take_turns_between_steps() noexcept {}
void end_of_step() noexcept {}

}  // namespace kelvo::os
