/*
 * Checks the camera's bounds, projection and view matrices against values worked out by hand.
 * Comparisons are exact where the arithmetic is exact in float, and use a tolerance where tan, a
 * division or a normalisation rounds. Matrices are indexed column first, then row.
 */
#include "scene/camera.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "test_util.hpp"

namespace {

using scene::Camera;
using scene_test::expect_mat4_eq;
using scene_test::expect_mat4_near;
using scene_test::expect_vec3_eq;

// As a vertical field of view this makes the half angle pi/4, whose tangent is 1, so the bounds
// equal the near distance in size.
constexpr float kHalfPi = std::numbers::pi_v<float> / 2.0f;

TEST(Camera, QuarterTurnFieldOfViewBounds) {
    const Camera camera = Camera::from_perspective(kHalfPi, 1.0f, 1.0f, 3.0f);
    // tan of the float nearest pi/4 rounds to 1 only within a few ulps.
    EXPECT_FLOAT_EQ(camera.left_bound, -1.0f);
    EXPECT_FLOAT_EQ(camera.right_bound, 1.0f);
    EXPECT_FLOAT_EQ(camera.bottom_bound, -1.0f);
    EXPECT_FLOAT_EQ(camera.top_bound, 1.0f);
    EXPECT_EQ(camera.near, 1.0f);
    EXPECT_EQ(camera.far, 3.0f);
}

TEST(Camera, FixedFields) {
    const Camera camera = Camera::from_perspective(kHalfPi, 1.0f, 1.0f, 3.0f);
    expect_vec3_eq(camera.front, glm::vec3(0.0f, 0.0f, -1.0f));
    expect_vec3_eq(camera.up, glm::vec3(0.0f, 1.0f, 0.0f));
    expect_vec3_eq(camera.right, glm::vec3(1.0f, 0.0f, 0.0f));
    EXPECT_EQ(camera.reserved[0], 0.0f);
    EXPECT_EQ(camera.reserved[1], 1.0f);
    EXPECT_EQ(camera.reserved[2], 1.0f);
    EXPECT_EQ(camera.reserved[3], 0.0f);
}

TEST(Camera, QuarterTurnFieldOfViewProjection) {
    const glm::mat4 p = Camera::from_perspective(kHalfPi, 1.0f, 1.0f, 3.0f).projection();
    // From bounds of -1 and 1, near 1 and far 3: the diagonal starts with 2 * 1 / 2 = 1, the depth
    // terms are -(3 + 1) / 2 = -2 and -(2 * 3 * 1) / 2 = -3.
    const glm::mat4 expected(glm::vec4(1.0f, 0.0f, 0.0f, 0.0f), glm::vec4(0.0f, 1.0f, 0.0f, 0.0f),
                             glm::vec4(0.0f, 0.0f, -2.0f, -1.0f),
                             glm::vec4(0.0f, 0.0f, -3.0f, 0.0f));
    // The bounds carry the rounding of tan.
    expect_mat4_near(p, expected, 1e-6f);
}

TEST(Camera, ProjectionFromExactBounds) {
    // Bounds given exactly, so every entry of the table is an exact float operation.
    Camera camera = Camera::from_perspective(kHalfPi, 1.0f, 1.0f, 3.0f);
    // Lopsided bounds make the two off-centre terms non-zero, which from_perspective's symmetric
    // bounds cannot do. Width 8 and height 4 give 2 * 2 / 8 = 0.5 and 2 * 2 / 4 = 1, then (6 - 2)
    // / 8 = 0.5 and (3 - 1) / 4 = 0.5. Depth gives -8 / 4 = -2 and -24 / 4 = -6.
    camera.left_bound = -2.0f;
    camera.right_bound = 6.0f;
    camera.bottom_bound = -1.0f;
    camera.top_bound = 3.0f;
    camera.near = 2.0f;
    camera.far = 6.0f;
    const glm::mat4 expected(glm::vec4(0.5f, 0.0f, 0.0f, 0.0f), glm::vec4(0.0f, 1.0f, 0.0f, 0.0f),
                             glm::vec4(0.5f, 0.5f, -2.0f, -1.0f),
                             glm::vec4(0.0f, 0.0f, -6.0f, 0.0f));
    expect_mat4_eq(camera.projection(), expected);
}

TEST(Camera, WiderAspectWidensOnlyHorizontalBounds) {
    const Camera square = Camera::from_perspective(0.9f, 1.0f, 0.5f, 50.0f);
    const Camera wide = Camera::from_perspective(0.9f, 2.0f, 0.5f, 50.0f);
    // Doubling is exact.
    EXPECT_EQ(wide.left_bound, 2.0f * square.left_bound);
    EXPECT_EQ(wide.right_bound, 2.0f * square.right_bound);
    // Vertical bounds come from fovy and near alone, so aspect must leave them bit for bit equal.
    EXPECT_EQ(wide.bottom_bound, square.bottom_bound);
    EXPECT_EQ(wide.top_bound, square.top_bound);
}

TEST(Camera, FullHdProjection) {
    const float aspect = 1920.0f / 1080.0f;
    const glm::mat4 p = Camera::from_perspective(0.7853982f, aspect, 0.1f, 100.0f).projection();
    // tan and the divisions round.
    EXPECT_NEAR(p[1][1], 2.4142137f, 1e-5f);
    // The vertical entry is 1 / tan(pi/8) = 1 + sqrt(2), about 2.4142; the horizontal one is that
    // divided by the aspect, about 1.358.
    EXPECT_NEAR(p[0][0], 2.4142137f / 1.7777778f, 1e-5f);
    EXPECT_NEAR(p[2][0], 0.0f, 1e-6f);
    EXPECT_NEAR(p[2][1], 0.0f, 1e-6f);
    // These two entries are stored constants, not computed values, so they compare exactly.
    // Together they make clip-space w equal to -z.
    EXPECT_EQ(p[2][3], -1.0f);
    EXPECT_EQ(p[3][3], 0.0f);
}

struct PerspectiveArgs {
    float fovy;
    float aspect;
    float near;
    float far;
};

TEST(Camera, PositionIsAlwaysOrigin) {
    const PerspectiveArgs cases[] = {
        {kHalfPi, 1.0f, 1.0f, 3.0f},
        {0.7853982f, 1920.0f / 1080.0f, 0.1f, 100.0f},
        {0.1f, 0.5f, 10.0f, 1000.0f},
        {3.0f, 4.0f, 0.001f, 0.002f},
    };
    for (const PerspectiveArgs& args : cases) {
        const Camera camera = Camera::from_perspective(args.fovy, args.aspect, args.near, args.far);
        expect_vec3_eq(camera.position, glm::vec3(0.0f));
    }
}

TEST(Camera, LookAtDownNegativeZIsIdentity) {
    // Axis-aligned unit vectors: every step is exact.
    const glm::mat4 view =
        Camera::look_at(glm::vec3(0.0f), glm::vec3(0.0f, 0.0f, -1.0f), glm::vec3(0.0f, 1.0f, 0.0f));
    // Here s is +x, u is +y and -f is +z, so the rotation part is the identity, and an eye at the
    // origin adds no translation.
    expect_mat4_eq(view, glm::mat4(1.0f));
}

TEST(Camera, LookAtFromPositiveZTranslates) {
    // 1 / sqrt(25) times 5 rounds to exactly 1, so this stays exact too.
    const glm::mat4 view =
        Camera::look_at(glm::vec3(0.0f, 0.0f, 5.0f), glm::vec3(0.0f), glm::vec3(0.0f, 1.0f, 0.0f));
    glm::mat4 expected(1.0f);
    // The eye sits 5 units up the z axis, so the view moves the world by -5 along z.
    expected[3] = glm::vec4(0.0f, 0.0f, -5.0f, 1.0f);
    expect_mat4_eq(view, expected);
}

TEST(Camera, LookAtIgnoresDistanceToCenter) {
    const glm::vec3 up(0.0f, 1.0f, 0.0f);
    const glm::vec3 eyes[] = {glm::vec3(0.0f, 0.0f, 5.0f), glm::vec3(1.0f, 2.0f, 3.0f)};
    const glm::vec3 centers[] = {glm::vec3(0.0f), glm::vec3(4.0f, -1.0f, 0.5f)};
    for (int i = 0; i < 2; ++i) {
        // Ten times the offset in the same direction: eye (0, 0, 5) looking at the origin gets the
        // farther center (0, 0, -45).
        const glm::vec3 farther = eyes[i] + 10.0f * (centers[i] - eyes[i]);
        // Normalising a longer vector rounds differently.
        expect_mat4_near(Camera::look_at(eyes[i], farther, up),
                         Camera::look_at(eyes[i], centers[i], up), 1e-5f);
    }
}

TEST(Camera, LookAtEyeOnCenterIsNotFinite) {
    const glm::vec3 eye(1.0f, 2.0f, 3.0f);
    // The zero direction is scaled by 1 / sqrt(0), which is infinity, and 0 times infinity is NaN;
    // the cross products then spread it to s and u.
    const glm::mat4 view = Camera::look_at(eye, eye, glm::vec3(0.0f, 1.0f, 0.0f));
    for (int c = 0; c < 4; ++c) {
        // Row 3 is left out because look_at fills it with the constants 0, 0, 0 and 1, which stay
        // finite whatever the input.
        for (int r = 0; r < 3; ++r) {
            EXPECT_FALSE(std::isfinite(view[c][r])) << "column " << c << " row " << r;
        }
    }
}

}  // namespace
