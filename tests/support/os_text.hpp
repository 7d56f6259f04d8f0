// What the operating-system layer says, in the form the tests expect it on
// every platform.
#pragma once

#include <string>

#include "base/os.hpp"

namespace kelvo::test {

// The OS's own text for a file that does not exist ("No such file or
// directory" on POSIX).
inline std::string missing_file_text() {
    const auto file = os::InputFile::open("kelvo-no-such-file.none");
    return file ? std::string() : file.error().message;
}

// FOLDER and NAME joined as the program joins them.
inline std::string joined(const std::string& folder, const std::string& name) {
    return folder + os::path_separator() + name;
}

}  // namespace kelvo::test
