// Where the program finds its data: the folder Resources/assets beside the
// folder that holds the executable (an application-bundle layout).
#pragma once

#include <string>
#include <string_view>

#include "base/expected.hpp"

namespace kelvo {

// The running executable's path as the OS reports it, or the OS error text.
kelvo::expected<std::string, std::string> current_exe();

// "current_exe = <path>", invalid UTF-8 shown as U+FFFD.
std::string executable_line(std::string_view exe_path);

// Drops the last path component; a path with none left (empty, or the root
// alone) stays as it is.
std::string remove_last_component(std::string path);

// Appends one component, with a separator unless the path is empty or
// already ends in one.
std::string append_component(std::string_view path, std::string_view component);

// R/B/E -> R/Resources/assets.
std::string asset_folder_for(std::string exe_path);

}  // namespace kelvo
