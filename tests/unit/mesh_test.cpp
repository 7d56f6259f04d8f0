/*
 * Checks the vertex data for the flat hex map, the cube and the skybox. The map tests run
 * map_to_mesh and compare its output with triangle_corners, vertex by vertex or as a multiset of
 * triangles when the set's iteration order may differ. The cube and skybox tests walk constant
 * tables in runs of six vertices per face, so their face lists must stay in the order of the
 * tables. Coordinates are mostly compared exactly; tolerances appear only where an expected value
 * is a rounded decimal.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "death_test.hpp"
#include "ulp.hpp"
#include "world/hexgrid.hpp"
#include "world/kelvoscene.hpp"
#include "world/render_data.hpp"

namespace kelvo {
namespace {

using testing::ulp_distance;

// A triangle as the exact bit patterns of its nine floats, so ordering and equality
// are exact (no tolerance: both meshes come from the same arithmetic).
using TriangleBits = std::array<std::uint32_t, 9>;

// Keeps duplicates, so a triangle emitted twice shows up in a comparison. Corner order within a
// triangle counts too: the same three corners starting from another one give a different entry.
// The bound t + 2 < size leaves out an incomplete last triangle and handles an empty mesh without
// unsigned wraparound.
std::multiset<TriangleBits> triangles_of(const std::vector<Vertex>& mesh) {
    std::multiset<TriangleBits> out;
    for (std::size_t t = 0; t + 2 < mesh.size(); t += 3) {
        TriangleBits bits{};
        for (std::size_t v = 0; v < 3; ++v) {
            for (std::size_t c = 0; c < 3; ++c) {
                // Vertex v fills slots 3v to 3v + 2, so y of the third corner (v = 2, c = 1) lands
                // in slot 7.
                bits[3 * v + c] = testing::bits_of(mesh[t + v].position[c]);
            }
        }
        out.insert(bits);
    }
    return out;
}

// Covers everything except x and y, which callers compare themselves. The expected normal is the
// constant +y and is not derived from the triangle's winding.
void expect_map_vertex(const Vertex& v, const std::string& what) {
    EXPECT_EQ(v.position[2], MAP_PLANE_Z) << what;
    EXPECT_EQ(v.tex_coords[0], 0.0f) << what;
    EXPECT_EQ(v.tex_coords[1], 0.0f) << what;
    EXPECT_EQ(v.normal[0], 0.0f) << what;
    EXPECT_EQ(v.normal[1], 1.0f) << what;
    EXPECT_EQ(v.normal[2], 0.0f) << what;
}

TEST(MapToMeshTest, EmptyMapGivesEmptyMesh) {
    EXPECT_TRUE(map_to_mesh(HexMap{}).empty());
}

TEST(MapToMeshTest, OneHexGivesItsEighteenFanPoints) {
    const HexCoord hex = HexCoord::make(0, 0);
    const std::vector<Vertex> mesh = map_to_mesh(HexMap{hex});
    // Fatal, because the lines below index the mesh and the fan by these 18 positions: 6 triangles
    // of 3 corners.
    ASSERT_EQ(mesh.size(), 18u);

    // The fan starts at the hex centre; the next vertex is the corner at 30 degrees on a unit
    // circle, (0.866, 0.5).
    EXPECT_EQ(mesh[0], (Vertex{{0.0f, 0.0f, -3.0f}, {0.0f, 0.0f}, {0.0f, 1.0f, 0.0f}}));
    // 0.8660254 is a 7-digit print of cos(30 deg) in float: allow 2 ULPs. The rest is exact.
    EXPECT_LE(ulp_distance(mesh[1].position[0], 0.8660254f), 2);
    EXPECT_EQ(mesh[1].position[1], 0.5f);
    expect_map_vertex(mesh[1], "vertex 1");

    const std::vector<glm::vec2> fan = triangle_corners(MAP_LAYOUT, hex);
    for (std::size_t i = 0; i < mesh.size(); ++i) {
        EXPECT_EQ(mesh[i].position[0], fan[i].x) << i;
        EXPECT_EQ(mesh[i].position[1], fan[i].y) << i;
        expect_map_vertex(mesh[i], "vertex " + std::to_string(i));
    }
}

TEST(MapToMeshTest, FullMapHas378FlatVertices) {
    const std::vector<Vertex> mesh = map_to_mesh(make_hex_map());
    // The map holds 21 hexes, and 21 * 18 = 378.
    ASSERT_EQ(mesh.size(), 378u);
    float min_x = 1e9f, max_x = -1e9f, min_y = 1e9f, max_y = -1e9f;
    for (std::size_t i = 0; i < mesh.size(); ++i) {
        expect_map_vertex(mesh[i], "vertex " + std::to_string(i));
        min_x = std::min(min_x, mesh[i].position[0]);
        max_x = std::max(max_x, mesh[i].position[0]);
        min_y = std::min(min_y, mesh[i].position[1]);
        max_y = std::max(max_y, mesh[i].position[1]);
    }
    // Extremes are sums of a few rounded floats; 1e-5 is far above their error, far below
    // the 0.866 spacing it guards.
    EXPECT_NEAR(static_cast<double>(min_x), -0.8660254, 1e-5);
    // Eleven half-widths of 0.8660254: five whole hexes to the last centre, then half a hex to its
    // edge.
    EXPECT_NEAR(static_cast<double>(max_x), 9.5262794, 1e-5);
    EXPECT_NEAR(static_cast<double>(min_y), -1.0, 1e-5);
    // Five row steps of 1.5 reach the top centre at 7.5, and the corner radius of 1 gives 8.5.
    EXPECT_NEAR(static_cast<double>(max_y), 8.5, 1e-5);
}

TEST(MapToMeshTest, EachHexIsAContiguousBlockOfItsFan) {
    const HexMap map = make_hex_map();
    const std::vector<Vertex> mesh = map_to_mesh(map);
    // Fatal, since the loop below reads 18 vertices for every hex in the map.
    ASSERT_EQ(mesh.size(), map.size() * 18);
    std::size_t block = 0;
    for (const HexCoord& hex : map) {  // same container, so the same order
        const std::vector<glm::vec2> fan = triangle_corners(MAP_LAYOUT, hex);
        for (std::size_t i = 0; i < 18; ++i) {
            EXPECT_EQ(mesh[18 * block + i].position[0], fan[i].x) << block << ":" << i;
            EXPECT_EQ(mesh[18 * block + i].position[1], fan[i].y) << block << ":" << i;
        }
        ++block;
    }
}

TEST(MapToMeshTest, SameTrianglesWhateverTheSetOrder) {
    const HexMap forward = make_hex_map();

    HexMap reversed;
    reversed.reserve(1000);  // a different bucket count, so a different iteration order
    // Starting r at 5 - q keeps q + r at 5 or less, which gives 1 + 2 + ... + 6 = 21 hexes.
    for (std::int32_t q = 5; q >= 0; --q) {
        for (std::int32_t r = 5 - q; r >= 0; --r) {
            reversed.insert(HexCoord::make(q, r));
        }
    }
    // Set equality ignores iteration order, so this proves equal contents before the meshes are
    // compared.
    ASSERT_EQ(reversed, forward);
    EXPECT_NE(reversed.bucket_count(), forward.bucket_count());

    const std::multiset<TriangleBits> a = triangles_of(map_to_mesh(forward));
    const std::multiset<TriangleBits> b = triangles_of(map_to_mesh(reversed));
    EXPECT_EQ(a.size(), 126u);
    EXPECT_EQ(a, b);
}

TEST(MapToMeshTest, EveryTriangleWindsCounterClockwiseFromPlusZ) {
    const std::vector<Vertex> mesh = map_to_mesh(make_hex_map());
    // The loop reads mesh[t + 2], which stays in range only if the size is a multiple of 3.
    ASSERT_EQ(mesh.size() % 3, 0u);
    for (std::size_t t = 0; t < mesh.size(); t += 3) {
        const auto& a = mesh[t].position;
        const auto& b = mesh[t + 1].position;
        const auto& c = mesh[t + 2].position;
        // The z part of the cross product. For (0, 0), (0.866, 0.5), (0, 1) it is 0.866 * 1 - 0.5
        // * 0 = 0.866. A triangle with no area gives 0 and fails as well.
        const float cross = (b[0] - a[0]) * (c[1] - a[1]) - (b[1] - a[1]) * (c[0] - a[0]);
        EXPECT_GT(cross, 0.0f) << "triangle " << t / 3;
    }
}

TEST(MapToMeshDeathTest, CornerCountMismatchStopsWithTheAssertionMessage) {
    // Both matching pairs must return normally: 0 = 0 * 18 and 378 = 21 * 18. Only the pair that
    // is one corner short may stop the program.
    check_corner_count(0, 0);
    check_corner_count(378, 21);
    KELVO_EXPECT_DEATH(check_corner_count(377, 21),
                       "assertion failed: corners\\.len\\(\\) == map\\.len\\(\\) \\* 6 \\* 3");
}

struct Face {
    const char* name;
    std::size_t axis;  // 0 = x, 1 = y, 2 = z
    float sign;        // the side of the cube the face is on
};

// Cross product of (b - a) and (c - a), as used to check winding against a face normal.
using Point = std::array<float, 3>;
// The result is not scaled to unit length; callers use only the sign of one component. For
// (0,0,0), (1,0,0), (0,1,0) it is (0,0,1).
Point triangle_normal(const Point& a, const Point& b, const Point& c) {
    const float u[3] = {b[0] - a[0], b[1] - a[1], b[2] - a[2]};
    const float v[3] = {c[0] - a[0], c[1] - a[1], c[2] - a[2]};
    return {u[1] * v[2] - u[2] * v[1], u[2] * v[0] - u[0] * v[2], u[0] * v[1] - u[1] * v[0]};
}

TEST(CubeVerticesTest, FirstVertexAndCount) {
    static_assert(CUBE_VERTICES.size() == 36);
    EXPECT_EQ(CUBE_VERTICES[0], (Vertex{{-0.5f, -0.5f, -0.5f}, {0.0f, 0.0f}, {0.0f, 0.0f, -1.0f}}));
}

TEST(CubeVerticesTest, FacesNormalsAndWinding) {
    // Entry f describes vertices 6f to 6f + 5, so "left" (f = 2) stands for vertices 12 to 17.
    const Face faces[] = {{"back", 2, -1.0f}, {"front", 2, 1.0f},   {"left", 0, -1.0f},
                          {"right", 0, 1.0f}, {"bottom", 1, -1.0f}, {"top", 1, 1.0f}};
    for (std::size_t f = 0; f < 6; ++f) {
        const Face& face = faces[f];
        std::set<std::array<float, 3>> corners;
        for (std::size_t i = 6 * f; i < 6 * f + 6; ++i) {
            const Vertex& v = CUBE_VERTICES[i];
            const std::string what = std::string(face.name) + " vertex " + std::to_string(i);
            for (std::size_t c = 0; c < 3; ++c) {
                // A unit axis normal along the face's own axis, pointing outwards.
                EXPECT_EQ(v.normal[c], c == face.axis ? face.sign : 0.0f) << what;
                EXPECT_EQ(std::fabs(v.position[c]), 0.5f) << what;
            }
            EXPECT_EQ(v.position[face.axis], 0.5f * face.sign) << what;
            for (float t : v.tex_coords) {
                EXPECT_TRUE(t == 0.0f || t == 1.0f) << what;
            }
            // Six vertices with the two on the shared edge repeated leave four distinct corners;
            // the same triangle twice would leave three.
            corners.insert({v.position[0], v.position[1], v.position[2]});
        }
        EXPECT_EQ(corners.size(), 4u) << face.name;  // the two triangles cover the square
        for (std::size_t t = 6 * f; t < 6 * f + 6; t += 3) {
            const auto n = triangle_normal(CUBE_VERTICES[t].position, CUBE_VERTICES[t + 1].position,
                                           CUBE_VERTICES[t + 2].position);
            // Counter-clockwise seen from outside: the winding normal is the face normal.
            EXPECT_GT(n[face.axis] * face.sign, 0.0f) << face.name << " triangle " << t / 3;
        }
    }
}

TEST(SkyboxVerticesTest, CountAndCoordinates) {
    static_assert(SKYBOX_VERTICES.size() == 36);
    for (std::size_t i = 0; i < SKYBOX_VERTICES.size(); ++i) {
        for (float c : SKYBOX_VERTICES[i].position) {
            EXPECT_EQ(std::fabs(c), 1.0f) << "vertex " << i;
        }
    }
    EXPECT_EQ(SKYBOX_VERTICES[0], (SkyVertex{{-1.0f, 1.0f, -1.0f}}));
    EXPECT_EQ(SKYBOX_VERTICES[35], (SkyVertex{{1.0f, -1.0f, 1.0f}}));
}

TEST(SkyboxVerticesTest, EachTrianglePairCoversItsFace) {
    // The order differs from the cube's: here vertices 12 to 17 are the +x face.
    const Face faces[] = {{"-z", 2, -1.0f}, {"-x", 0, -1.0f}, {"+x", 0, 1.0f},
                          {"+z", 2, 1.0f},  {"+y", 1, 1.0f},  {"-y", 1, -1.0f}};
    for (std::size_t f = 0; f < 6; ++f) {
        const Face& face = faces[f];
        std::set<std::array<float, 3>> corners;
        for (std::size_t i = 6 * f; i < 6 * f + 6; ++i) {
            const auto& p = SKYBOX_VERTICES[i].position;
            EXPECT_EQ(p[face.axis], face.sign) << face.name << " vertex " << i;
            corners.insert({p[0], p[1], p[2]});
        }
        EXPECT_EQ(corners.size(), 4u) << face.name;
        for (std::size_t t = 6 * f; t < 6 * f + 6; t += 3) {
            // The sign test is the reverse of the cube's. On the +z face the winding normal must
            // point to -z, so its product with the face sign is negative.
            const auto n =
                triangle_normal(SKYBOX_VERTICES[t].position, SKYBOX_VERTICES[t + 1].position,
                                SKYBOX_VERTICES[t + 2].position);
            // Counter-clockwise seen from inside, where the camera is.
            EXPECT_LT(n[static_cast<std::size_t>(face.axis)] * face.sign, 0.0f)
                << face.name << " triangle " << t / 3;
        }
    }
}

}  // namespace
}  // namespace kelvo
