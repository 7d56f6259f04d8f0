#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <glm/vec2.hpp>
#include <unordered_set>
#include <vector>

namespace kelvo {

// Cube coordinates of one hex; s is stored although it always equals -(q + r).
struct HexCoord {
    std::int32_t q;
    std::int32_t r;
    std::int32_t s;

    // The usual way to make a hex: s follows from q and r.
    static constexpr HexCoord make(std::int32_t q_, std::int32_t r_) {
        return {q_, r_, -(q_ + r_)};
    }

    friend constexpr bool operator==(const HexCoord&, const HexCoord&) = default;
};

// Hashes all three components, so coordinates that differ only in s differ.
struct HexCoordHash {
    std::size_t operator()(const HexCoord& hex) const noexcept;
};

// Iteration order is arbitrary and may change per run; nothing may depend on it.
using HexMap = std::unordered_set<HexCoord, HexCoordHash>;

struct HexLayout {
    std::array<float, 4> forward;  // (q, r) -> point: x = f0*q + f1*r, y = f2*q + f3*r
    std::array<float, 4> inverse;  // point -> (q, r); kept for completeness, unused
    float start_angle;             // angle of corner 0, in sixths of a turn
    glm::vec2 size;
    glm::vec2 origin;
};

// Pointy-top hexes of circumradius 1 centred on (0, 0). The literals carry
// enough digits that each rounds to the float nearest the exact value.
inline constexpr HexLayout MAP_LAYOUT{
    .forward = {1.7320508075688772f, 0.8660254037844386f, 0.0f, 1.5f},
    .inverse = {0.5773502691896257f, -0.3333333333333333f, 0.0f, 0.6666666666666666f},
    .start_angle = 0.5f,
    .size = glm::vec2(1.0f, 1.0f),
    .origin = glm::vec2(0.0f, 0.0f),
};

glm::vec2 hex_center(const HexLayout& layout, HexCoord hex);

// Corner k (0..6) of the hex centred on `center`; k = 6 is computed afresh, so it
// may differ from corner 0 in the last bit.
glm::vec2 hex_corner(const HexLayout& layout, glm::vec2 center, int k);

// The six fan triangles (centre, corner i-1, corner i), i = 1..6: 18 points.
std::vector<glm::vec2> triangle_corners(const HexLayout& layout, HexCoord hex);

// Every hex with q >= 0, r >= 0, q + r <= 5: 21 hexes.
HexMap make_hex_map();

// Stops the program with "assertion failed: `(left == right)` ..." unless equal.
void assert_count_eq(std::size_t left, std::size_t right);

}  // namespace kelvo
