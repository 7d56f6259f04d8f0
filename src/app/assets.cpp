#include "app/assets.hpp"

#include <unistd.h>

#include <cerrno>
#include <system_error>
#include <vector>

#include "base/files.hpp"

namespace kelvo {

std::expected<std::string, std::string> current_exe() {
    std::vector<char> buffer(256);
    for (;;) {
        const ssize_t n = ::readlink("/proc/self/exe", buffer.data(), buffer.size());
        if (n < 0) return std::unexpected(std::system_category().message(errno));
        if (static_cast<std::size_t>(n) < buffer.size()) {
            return std::string(buffer.data(), static_cast<std::size_t>(n));
        }
        // Possibly cut short: try again with more room.
        buffer.resize(buffer.size() * 2);
    }
}

std::string executable_line(std::string_view exe_path) {
    return "current_exe = " + utf8_lossy(exe_path);
}

namespace {
void strip_trailing_separators(std::string& path) {
    while (path.size() > 1 && path.back() == '/') path.pop_back();
}
}  // namespace

std::string remove_last_component(std::string path) {
    strip_trailing_separators(path);
    if (path.empty() || path == "/") return path;
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) return {};
    if (slash == 0) return "/";
    path.resize(slash);
    strip_trailing_separators(path);
    return path;
}

std::string append_component(std::string_view path, std::string_view component) {
    return join_path(path, component);
}

std::string asset_folder_for(std::string exe_path) {
    const std::string folder = remove_last_component(remove_last_component(std::move(exe_path)));
    return append_component(append_component(folder, "Resources"), "assets");
}

}  // namespace kelvo
