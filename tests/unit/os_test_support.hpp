// Helpers for tests that handle paths the same way on every platform.
#pragma once

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <string_view>
#include <system_error>

#include "../support/utf8_path.hpp"
#include "base/os.hpp"

namespace kelvo::test {

// A path written with '/' in the platform's own separator.
inline std::string native(std::string_view path) {
    std::string out(path);
    std::replace(out.begin(), out.end(), '/', os::path_separator());
    return out;
}

inline bool write_file(const std::filesystem::path& path, std::string_view contents) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(contents.data(), static_cast<std::streamsize>(contents.size()));
    out.close();
    return out.good();
}

// A fresh folder of its own under the temporary folder (tests running in
// parallel never share one), removed with everything in it at the end.
class TempFolder {
  public:
    TempFolder() {
        std::random_device random;
        const std::filesystem::path base = std::filesystem::temp_directory_path();
        for (;;) {
            path_ = base / ("kelvo_" + std::to_string(random()) + std::to_string(random()));
            if (std::filesystem::create_directory(path_)) break;
        }
    }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;
    ~TempFolder() {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }

    const std::filesystem::path& path() const { return path_; }

    // `name` (UTF-8, '/' between components) inside the folder, as UTF-8.
    std::string utf8(std::string_view name) const { return utf8_of(path_ / fs_path(name)); }

  private:
    std::filesystem::path path_;
};

}  // namespace kelvo::test
