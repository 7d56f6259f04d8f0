// UTF-8 text, the form the program's file functions take, to a path and back,
// whatever the platform's own encoding: std::filesystem reads and writes a
// std::string in the system's narrow one (on Windows the ANSI code page).
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace kelvo::test {

inline std::filesystem::path fs_path(std::string_view utf8) {
    return std::filesystem::path(std::u8string(utf8.begin(), utf8.end()));
}

inline std::string utf8_of(const std::filesystem::path& path) {
    const std::u8string text = path.u8string();
    return {text.begin(), text.end()};
}

}  // namespace kelvo::test
