// Whole-file reading and UTF-8 checks.
//
// Both readers take the path as UTF-8 text, open and read the file anew on
// every call, and return the whole contents or the operating system's error.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/expected.hpp"
#include "base/os.hpp"

namespace kelvo {

kelvo::expected<std::string, IoError> read_file_to_string(const std::string& path);
kelvo::expected<std::vector<std::uint8_t>, IoError> read_file_to_bytes(const std::string& path);

// The folder, the platform's separator (unless the folder is empty or ends
// in one), the name.
std::string join_path(std::string_view folder, std::string_view name);

bool is_valid_utf8(std::string_view bytes);

// `bytes` with every maximal invalid UTF-8 sequence replaced by U+FFFD.
std::string utf8_lossy(std::string_view bytes);

}  // namespace kelvo
