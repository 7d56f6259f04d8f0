/*
 * Checks the hex grid's geometry and its coordinate set: layout constants, centres, corners,
 * triangle fans, hashing and the contents of the map. Points are compared in three ways: with
 * printed values within a few ULPs, with cosines and sines taken in double, and bit for bit with
 * each other. The bitwise checks tie triangle_corners to hex_center and hex_corner, so a fan must
 * hold exactly the points those two functions give. The tests share no state and can run in any
 * order.
 */
#include "world/hexgrid.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "death_test.hpp"
#include "ulp.hpp"

namespace kelvo {
namespace {

using testing::ulp_distance;

// Takes the allowance per coordinate, so an error in x cannot hide behind an exact y; 0 leaves no
// room for rounding at all.
void expect_point_near(glm::vec2 actual, glm::vec2 expected, std::int64_t max_ulps,
                       const std::string& what) {
    EXPECT_LE(ulp_distance(actual.x, expected.x), max_ulps)
        << what << ": x " << actual.x << " vs " << expected.x;
    EXPECT_LE(ulp_distance(actual.y, expected.y), max_ulps)
        << what << ": y " << actual.y << " vs " << expected.y;
}

// For points that must come from the same computation, where being merely close would not prove
// it.
void expect_point_bits_eq(glm::vec2 actual, glm::vec2 expected, const std::string& what) {
    EXPECT_EQ(testing::bits_of(actual.x), testing::bits_of(expected.x)) << what << ": x";
    EXPECT_EQ(testing::bits_of(actual.y), testing::bits_of(expected.y)) << what << ": y";
}

TEST(HexLayoutTest, MapLayoutConstantsAreTheNearestFloats) {
    struct Case {
        const char* name;
        float actual;
        double exact;
    };
    // The inverse entries undo the forward ones. Row by column, sqrt(3) * sqrt(3)/3 = 1, sqrt(3) *
    // (-1/3) + sqrt(3)/2 * 2/3 = 0, and 1.5 * 2/3 = 1, so a change to one matrix needs a matching
    // change to the other.
    const Case cases[] = {
        {"f0", MAP_LAYOUT.forward[0], std::sqrt(3.0)},
        {"f1", MAP_LAYOUT.forward[1], std::sqrt(3.0) / 2.0},
        {"f2", MAP_LAYOUT.forward[2], 0.0},
        {"f3", MAP_LAYOUT.forward[3], 1.5},
        {"b0", MAP_LAYOUT.inverse[0], std::sqrt(3.0) / 3.0},
        {"b1", MAP_LAYOUT.inverse[1], -1.0 / 3.0},
        {"b2", MAP_LAYOUT.inverse[2], 0.0},
        {"b3", MAP_LAYOUT.inverse[3], 2.0 / 3.0},
        {"start_angle", MAP_LAYOUT.start_angle, 0.5},
        {"size.x", MAP_LAYOUT.size.x, 1.0},
        {"size.y", MAP_LAYOUT.size.y, 1.0},
        {"origin.x", MAP_LAYOUT.origin.x, 0.0},
        {"origin.y", MAP_LAYOUT.origin.y, 0.0},
    };
    for (const Case& c : cases) {
        // Exact: the double is far closer to the true value than half a float ULP.
        EXPECT_EQ(c.actual, static_cast<float>(c.exact)) << c.name;
    }
}

// Values as the text gives them, printed to about 7 significant digits. The decimal is
// rounded, so the float it names can sit a ULP or so from the computed one: allow 2 ULPs.
// Exact values (0, 0.5, 1, 1.5, 7.5) compare with 0 ULPs.
TEST(HexGridTest, CornersAndCentresMatchKnownValues) {
    const HexCoord origin_hex = HexCoord::make(0, 0);
    const std::vector<glm::vec2> fan = triangle_corners(MAP_LAYOUT, origin_hex);
    // Six triangles of three points. This is an ASSERT because fan[17] is read below.
    ASSERT_EQ(fan.size(), 18u);

    struct Case {
        const char* name;
        glm::vec2 actual;
        glm::vec2 expected;
        std::int64_t max_ulps;
    };
    // Corner k sits at angle (k + 0.5) * 60 degrees: corner 0 at 30, corner 1 at 90, corner 3 at
    // 210. Corner 1 has a tiny negative x instead of 0 because pi/2 is not a float and the nearest
    // one lies slightly above it. Centres follow x = sqrt(3) * (q + r/2) and y = 1.5 * r, so (0,5)
    // gives 4.330127 and 7.5.
    const Case cases[] = {
        {"hex (0,0,0) triangle 1, centre", fan[0], {0.0f, 0.0f}, 0},
        {"hex (0,0,0) triangle 1, corner 0", fan[1], {0.8660254f, 0.5f}, 2},
        {"hex (0,0,0) triangle 1, corner 1", fan[2], {-0.00000004371139f, 1.0f}, 2},
        {"hex (0,0,0) corner 3",
         hex_corner(MAP_LAYOUT, {0.0f, 0.0f}, 3),
         {-0.8660253f, -0.5000002f},
         2},
        {"hex (0,0,0) closing corner (k = 6)", fan[17], {0.8660254f, 0.50000006f}, 2},
        {"centre (1,0,-1)", hex_center(MAP_LAYOUT, HexCoord::make(1, 0)), {1.7320508f, 0.0f}, 2},
        {"centre (0,1,-1)", hex_center(MAP_LAYOUT, HexCoord::make(0, 1)), {0.8660254f, 1.5f}, 2},
        {"centre (0,5,-5)", hex_center(MAP_LAYOUT, HexCoord::make(0, 5)), {4.330127f, 7.5f}, 2},
    };
    for (const Case& c : cases) {
        expect_point_near(c.actual, c.expected, c.max_ulps, c.name);
    }
}

TEST(HexGridTest, ClosingCornerIsComputedFromIndexSixNotCopied) {
    // The angle of k = 6, evaluated in the same order; 6.8067842 is its rounded print,
    // hence the 1-ULP allowance.
    const float angle = (6.0f + MAP_LAYOUT.start_angle) * 6.2831855f / 6.0f;
    // 6.5 * 2 pi / 6 is about 6.8068, one full turn past the angle of corner 0.
    EXPECT_LE(ulp_distance(angle, 6.8067842f), 1);

    const glm::vec2 corner0 = hex_corner(MAP_LAYOUT, {0.0f, 0.0f}, 0);
    const glm::vec2 corner6 = hex_corner(MAP_LAYOUT, {0.0f, 0.0f}, 6);
    const bool same_bits = testing::bits_of(corner0.x) == testing::bits_of(corner6.x) &&
                           testing::bits_of(corner0.y) == testing::bits_of(corner6.y);
    // One differing coordinate is enough. The larger angle is rounded differently, which the table
    // above shows as y 0.50000006 against 0.5.
    EXPECT_FALSE(same_bits);

    const std::vector<glm::vec2> fan = triangle_corners(MAP_LAYOUT, HexCoord::make(0, 0));
    // fan[17] is the second corner of triangle 6. It must be the k = 6 result, so reusing corner 0
    // to close the ring would fail here.
    expect_point_bits_eq(fan[17], corner6, "closing corner");
}

TEST(HexGridTest, TriangleCornersIsAFanOfCentreAndConsecutiveCorners) {
    // Hexes away from the origin, one with a negative q, show that the centre is really added to
    // the corners.
    const HexCoord hexes[] = {HexCoord::make(0, 0), HexCoord::make(3, 1), HexCoord::make(0, 5),
                              HexCoord::make(-2, 4)};
    for (const HexCoord& hex : hexes) {
        const glm::vec2 c = hex_center(MAP_LAYOUT, hex);
        const std::vector<glm::vec2> fan = triangle_corners(MAP_LAYOUT, hex);
        ASSERT_EQ(fan.size(), 18u);
        for (int i = 1; i <= 6; ++i) {
            // Triangle i starts at 3 * (i - 1), so triangle 6 covers indices 15 to 17 and ends on
            // corner 6.
            const auto base = static_cast<std::size_t>(3 * (i - 1));
            const std::string what = "hex (" + std::to_string(hex.q) + "," + std::to_string(hex.r) +
                                     ") triangle " + std::to_string(i);
            expect_point_bits_eq(fan[base], c, what + " centre");
            expect_point_bits_eq(fan[base + 1], hex_corner(MAP_LAYOUT, c, i - 1), what + " a");
            expect_point_bits_eq(fan[base + 2], hex_corner(MAP_LAYOUT, c, i), what + " b");
        }
    }
}

TEST(HexGridTest, FanTrianglesWindCounterClockwiseFromPlusZ) {
    const std::vector<glm::vec2> fan = triangle_corners(MAP_LAYOUT, HexCoord::make(2, 3));
    for (std::size_t t = 0; t < 6; ++t) {
        const glm::vec2 a = fan[3 * t];
        const glm::vec2 b = fan[3 * t + 1];
        const glm::vec2 c = fan[3 * t + 2];
        // The z component of (b - a) x (c - a), positive for a counter-clockwise turn. For
        // triangle 0, taken relative to its centre, it is 0.866 * 1 - 0.5 * 0 = 0.866.
        const float cross = (b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x);
        EXPECT_GT(cross, 0.0f) << "triangle " << t;
    }
}

TEST(HexGridTest, CornersLieOnTheCircumcircleAt30DegreeOffsets) {
    for (int k = 0; k <= 6; ++k) {
        const glm::vec2 p = hex_corner(MAP_LAYOUT, {0.0f, 0.0f}, k);
        const double expected_deg = 30.0 + 60.0 * k;
        const double rad = expected_deg * 3.14159265358979323846 / 180.0;
        // The float angle and float cos/sin each carry ~1e-7 error; 1e-6 covers both.
        EXPECT_NEAR(static_cast<double>(p.x), std::cos(rad), 1e-6) << "k " << k;
        EXPECT_NEAR(static_cast<double>(p.y), std::sin(rad), 1e-6) << "k " << k;
    }
}

TEST(HexCoordTest, MakeDerivesS) {
    struct Case {
        std::int32_t q, r, s;
    };
    const Case cases[] = {{0, 0, 0}, {1, 0, -1}, {0, 5, -5}, {3, 2, -5}, {-4, 1, 3}};
    for (const Case& c : cases) {
        const HexCoord hex = HexCoord::make(c.q, c.r);
        EXPECT_EQ(hex.q, c.q);
        EXPECT_EQ(hex.r, c.r);
        EXPECT_EQ(hex.s, c.s);
    }
}

// Brace initialisation bypasses make, so these coordinates may break q + r + s = 0 and change one
// component alone. The swapped case catches a hash that merely adds its components.
TEST(HexCoordTest, EqualityAndHashCoverAllThreeComponents) {
    const HexCoordHash hash;
    const HexCoord base{1, 2, -3};
    struct Case {
        const char* name;
        HexCoord other;
    };
    const Case differing[] = {
        {"q", {9, 2, -3}}, {"r", {1, 9, -3}}, {"s", {1, 2, -4}}, {"swapped q r", {2, 1, -3}}};
    for (const Case& c : differing) {
        EXPECT_FALSE(base == c.other) << c.name;
        EXPECT_NE(hash(base), hash(c.other)) << c.name;
        // If the container took the two for duplicates, its size would be 1.
        HexMap map{base, c.other};
        EXPECT_EQ(map.size(), 2u) << c.name;
    }
    const HexCoord same{1, 2, -3};
    EXPECT_TRUE(base == same);
    EXPECT_EQ(hash(base), hash(same));
}

TEST(HexMapTest, MakeHexMapIsTheTriangleOfSide6) {
    const HexMap map = make_hex_map();
    // 6 + 5 + 4 + 3 + 2 + 1 hexes, one row for each q from 0 to 5.
    EXPECT_EQ(map.size(), 21u);
    for (const HexCoord& hex : map) {
        EXPECT_GE(hex.q, 0);
        EXPECT_GE(hex.r, 0);
        EXPECT_LE(hex.q + hex.r, 5);
        EXPECT_EQ(hex.s, -(hex.q + hex.r));
    }
    // With the size fixed at 21, finding all 21 expected hexes rules out extra ones too.
    for (std::int32_t q = 0; q <= 5; ++q) {
        for (std::int32_t r = 0; r <= 5 - q; ++r) {
            EXPECT_EQ(map.count(HexCoord::make(q, r)), 1u) << q << "," << r;
        }
    }
}

TEST(HexMapTest, CentresSpanTheExpectedRange) {
    float min_x = 1e9f, max_x = -1e9f, min_y = 1e9f, max_y = -1e9f;
    for (const HexCoord& hex : make_hex_map()) {
        const glm::vec2 c = hex_center(MAP_LAYOUT, hex);
        min_x = std::min(min_x, c.x);
        max_x = std::max(max_x, c.x);
        min_y = std::min(min_y, c.y);
        max_y = std::max(max_y, c.y);
    }
    // These three are exact in float: hex (0,0) gives both minima and (0,5) gives 5 * 1.5. The
    // largest x belongs to (5,0).
    EXPECT_EQ(min_x, 0.0f);
    EXPECT_EQ(min_y, 0.0f);
    EXPECT_EQ(max_y, 7.5f);
    // 5 * sqrt(3) rounded twice (constant, product): 2 ULPs.
    EXPECT_LE(ulp_distance(max_x, 8.660254f), 2) << max_x;
}

TEST(HexGridDeathTest, CountMismatchStopsWithTheAssertionMessage) {
    assert_count_eq(18, 18);  // equal: returns
    // The message is matched as a regular expression, hence the escaped parentheses. The first
    // argument is reported as left.
    KELVO_EXPECT_DEATH(assert_count_eq(17, 18),
                       "assertion failed: `\\(left == right\\)` \\(left: `17`, right: `18`\\)");
}

}  // namespace
}  // namespace kelvo
