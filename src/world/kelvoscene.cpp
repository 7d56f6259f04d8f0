#include "world/kelvoscene.hpp"

#include <cstdio>
#include <cstdlib>

namespace kelvo {

std::vector<Vertex> map_to_mesh(const HexMap& map) {
    const HexLayout& layout = MAP_LAYOUT;

    // Each hex's 18 points stay contiguous; hexes come in the set's order.
    std::vector<glm::vec2> corners;
    for (const HexCoord& hex : map) {
        const std::vector<glm::vec2> points = triangle_corners(layout, hex);
        corners.insert(corners.end(), points.begin(), points.end());
    }

    std::vector<Vertex> vertices;
    for (const glm::vec2& p : corners) {
        // Normal +y on purpose, not along the plane's z axis.
        vertices.push_back(Vertex{{p.x, p.y, MAP_PLANE_Z}, {0.0f, 0.0f}, {0.0f, 1.0f, 0.0f}});
    }

    check_corner_count(corners.size(), map.size());
    return vertices;
}

void check_corner_count(std::size_t corners, std::size_t hexes) {
    if (corners == hexes * 6 * 3) {
        return;
    }
    std::fputs("assertion failed: corners.len() == map.len() * 6 * 3\n", stderr);
    std::abort();
}

}  // namespace kelvo
