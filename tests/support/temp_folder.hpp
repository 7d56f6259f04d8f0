// A fresh folder under the temporary folder, on every platform.
#pragma once

#include <filesystem>
#include <random>
#include <string>

namespace kelvo::test {

// Named PREFIX and a random part; tests running in parallel never share one.
inline std::filesystem::path make_temp_folder(const std::string& prefix) {
    std::random_device random;
    const std::filesystem::path base = std::filesystem::temp_directory_path();
    for (;;) {
        auto path = base / (prefix + std::to_string(random()) + std::to_string(random()));
        if (std::filesystem::create_directory(path)) return path;
    }
}

}  // namespace kelvo::test
