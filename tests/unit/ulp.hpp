// Comparing floats by how many representable values lie between them.
#pragma once

#include <bit>
#include <cstdint>

namespace kelvo::testing {

// Distance in units in the last place between two finite floats.
inline std::int64_t ulp_distance(float a, float b) {
    auto ordered = [](float f) -> std::int64_t {
        const auto bits = static_cast<std::int64_t>(std::bit_cast<std::int32_t>(f));
        return bits < 0 ? std::int64_t{INT32_MIN} - bits : bits;
    };
    const std::int64_t d = ordered(a) - ordered(b);
    return d < 0 ? -d : d;
}

}  // namespace kelvo::testing
