/*
 * Works out where the assets lie from the path of the running executable, by editing the path as
 * text. Two components are dropped, the file name and its folder, and Resources/assets is
 * appended: /x/Contents/MacOS/app gives /x/Contents/Resources/assets.
 */
#include "app/assets.hpp"

#include "base/files.hpp"
#include "base/os.hpp"

namespace kelvo {

kelvo::expected<std::string, std::string> current_exe() {
    return os::executable_path();
}

std::string executable_line(std::string_view exe_path) {
    return "current_exe = " + utf8_lossy(exe_path);
}

namespace {
// Trailing separators go, but never into the root.
void strip_trailing_separators(std::string& path, std::size_t root) {
    while (path.size() > root && os::is_path_separator(path.back())) {
        path.pop_back();
    }
}
}  // namespace

std::string remove_last_component(std::string path) {
    const std::size_t root = os::path_root_length(path);
    strip_trailing_separators(path, root);
    // A bare root has no component to remove and comes back unchanged, so repeated calls stop
    // there.
    if (path.size() <= root) return path;
    std::size_t cut = path.size();
    while (cut > root && !os::is_path_separator(path[cut - 1])) --cut;
    // No separator after the root: only the root (perhaps empty) is left.
    if (cut == root) {
        // A relative name such as "app" has root length 0 and becomes an empty path.
        path.resize(root);
        return path;
    }
    // Drops the separator along with the component. Doubled ones need the second strip: "a//b" is
    // cut to "a/", then to "a".
    path.resize(cut - 1);
    strip_trailing_separators(path, root);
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
