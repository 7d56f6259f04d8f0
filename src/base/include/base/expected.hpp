// kelvo::expected and kelvo::unexpected: std::expected where the standard
// library has <expected>, else tl::expected (Debian's libexpected-dev, the
// same interface for what the program uses). Emscripten's libc++ 13 lacks
// <expected>; its tl/expected.hpp comes with the web build's prefix.
#pragma once

#if __has_include(<expected>)
#include <expected>

namespace kelvo {
using std::expected;
using std::unexpected;
}  // namespace kelvo
#else
#include <tl/expected.hpp>

namespace kelvo {
using tl::expected;
using tl::unexpected;
}  // namespace kelvo
#endif
