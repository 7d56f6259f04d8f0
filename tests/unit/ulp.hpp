// Comparing floats by how many representable values lie between them.
#pragma once

#include <cstdint>
#include <cstring>

namespace kelvo::testing {

// A float's bits (std::bit_cast, which emscripten's libc++ 13 lacks).
inline std::uint32_t bits_of(float f) {
    std::uint32_t bits = 0;
    std::memcpy(&bits, &f, sizeof bits);
    return bits;
}

// Distance in units in the last place between two finite floats.
inline std::int64_t ulp_distance(float a, float b) {
    auto ordered = [](float f) -> std::int64_t {
        const auto bits = static_cast<std::int64_t>(static_cast<std::int32_t>(bits_of(f)));
        return bits < 0 ? std::int64_t{INT32_MIN} - bits : bits;
    };
    const std::int64_t d = ordered(a) - ordered(b);
    return d < 0 ? -d : d;
}

}  // namespace kelvo::testing
