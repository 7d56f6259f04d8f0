/*
 * Turns hex coordinates into points in the plane and builds the triangular map. A hex goes through
 * hex_center, then hex_corner around that centre, and triangle_corners joins the results into a
 * fan. The functions share no state, and a wrong count ends the process.
 */
#include "world/hexgrid.hpp"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>

namespace kelvo {

std::size_t HexCoordHash::operator()(const HexCoord& hex) const noexcept {
    // boost-style combine: cheap, and order-sensitive across q, r, s.
    std::size_t seed = 0;
    for (std::int32_t v : {hex.q, hex.r, hex.s}) {
        seed ^= std::hash<std::int32_t>{}(v) + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2);
    }
    return seed;
}

glm::vec2 hex_center(const HexLayout& layout, HexCoord hex) {
    const auto& f = layout.forward;
    const auto q = static_cast<float>(hex.q);
    const auto r = static_cast<float>(hex.r);
    // With MAP_LAYOUT, hex (1, 2) gives x = 1.732 + 2 * 0.866 = 3.464 and y = 2 * 1.5 = 3; s plays
    // no part.
    const float x = (f[0] * q + f[1] * r) * layout.size.x + layout.origin.x;
    const float y = (f[2] * q + f[3] * r) * layout.size.y + layout.origin.y;
    return {x, y};
}

glm::vec2 hex_corner(const HexLayout& layout, glm::vec2 center, int k) {
    // Sum, then times 2*pi (as a float), then divided by 6, all in float.
    const float angle = (static_cast<float>(k) + layout.start_angle) * 6.2831855f / 6.0f;
    return {center.x + layout.size.x * std::cos(angle), center.y + layout.size.y * std::sin(angle)};
}

std::vector<glm::vec2> triangle_corners(const HexLayout& layout, HexCoord hex) {
    constexpr std::size_t expected = 18;
    const glm::vec2 c = hex_center(layout, hex);
    std::vector<glm::vec2> corners;
    corners.reserve(expected);
    // Corner angles grow with i, so positive sizes wind every triangle counter-clockwise.
    for (int i = 1; i <= 6; ++i) {
        corners.push_back(c);
        corners.push_back(hex_corner(layout, c, i - 1));
        corners.push_back(hex_corner(layout, c, i));
    }
    assert_count_eq(corners.size(), expected);
    return corners;
}

HexMap make_hex_map() {
    HexMap map;
    for (std::int32_t q = 0; q <= 5; ++q) {
        // Rows shrink as q grows: 6 + 5 + 4 + 3 + 2 + 1 = 21 hexes.
        for (std::int32_t r = 0; r <= 5 - q; ++r) {
            map.insert(HexCoord{q, r, -q - r});
        }
    }
    return map;
}

void assert_count_eq(std::size_t left, std::size_t right) {
    if (left == right) {
        return;
    }
    std::fprintf(stderr, "assertion failed: `(left == right)` (left: `%zu`, right: `%zu`)\n", left,
                 right);
    // abort runs no destructors, so objects still alive are not released.
    std::abort();
}

}  // namespace kelvo
