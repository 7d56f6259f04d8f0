/*
 * Pins down how transformations compose and how they turn into matrices. The fixed cases use
 * values whose results are known exactly, so they compare without tolerance. The random cases set
 * the matrix of a product against the product of the matrices: the two agree when the parent's
 * scale is 1 or the child's translation is zero, and differ otherwise. That difference is intended
 * behaviour here, because a parent's scale does not stretch the distance to its child.
 */
#include "scene/transformation.hpp"

#include <gtest/gtest.h>

#include <glm/gtc/quaternion.hpp>
#include <random>

#include "test_util.hpp"

namespace {

using scene::Transformation;
using scene_test::expect_mat3_eq;
using scene_test::expect_mat4_eq;
using scene_test::expect_transformation_eq;
using scene_test::expect_vec3_eq;

// Arbitrary values with a non-orthonormal rotation, so nothing lines up by accident.
Transformation sample() {
    // The fields are translation, rotation by columns, then scale. The first two columns have dot
    // product 1.5 + 0.25 - 2 = -0.25, so they are not perpendicular, and the negative scale would
    // show up a lost sign.
    return Transformation{glm::vec3(1.5f, -2.0f, 3.25f),
                          glm::mat3(glm::vec3(0.5f, 1.0f, -2.0f), glm::vec3(3.0f, 0.25f, 1.0f),
                                    glm::vec3(-1.0f, 2.0f, 0.75f)),
                          -0.5f};
}

TEST(Transformation, IdentityFields) {
    const Transformation id = Transformation::identity();
    expect_vec3_eq(id.translation, glm::vec3(0.0f));
    expect_mat3_eq(id.rotation, glm::mat3(1.0f));
    EXPECT_EQ(id.scale, 1.0f);
}

TEST(Transformation, IdentityMatrixIsIdentity) {
    expect_mat4_eq(Transformation::identity().as_matrix4(), glm::mat4(1.0f));
}

// Multiplying by ones and adding zeros is exact, so these compare exactly.
TEST(Transformation, IdentityOnTheLeftLeavesChildUnchanged) {
    expect_transformation_eq(Transformation::identity() * sample(), sample());
}

TEST(Transformation, IdentityOnTheRightLeavesParentUnchanged) {
    expect_transformation_eq(sample() * Transformation::identity(), sample());
}

TEST(Transformation, LightPlacementMatrix) {
    Transformation light = Transformation::identity();
    light.translation = glm::vec3(1.2f, 1.0f, -4.5f);
    light.scale = 0.2f;
    const glm::mat4 m = light.as_matrix4();

    // 1 * 0.2f and 0 * 0.2f are exact.
    glm::mat4 expected(0.2f);
    // glm::mat4(0.2f) puts 0.2 on the whole diagonal, the bottom right corner included. Replacing
    // the last column sets the translation and brings that corner back to 1, since scale must not
    // touch it.
    expected[3] = glm::vec4(1.2f, 1.0f, -4.5f, 1.0f);
    expect_mat4_eq(m, expected);
}

TEST(Transformation, ParentScaleDoesNotScaleChildTranslation) {
    Transformation parent = Transformation::identity();
    parent.scale = 0.2f;
    Transformation child = Transformation::identity();
    child.translation = glm::vec3(1.0f, 0.0f, 0.0f);
    child.scale = 3.0f;

    // Multiplying the two matrices would move the child to x = 0.2; the composition must leave it
    // at x = 1. Only the scales multiply.
    const Transformation composed = parent * child;
    expect_vec3_eq(composed.translation, glm::vec3(1.0f, 0.0f, 0.0f));
    expect_mat3_eq(composed.rotation, glm::mat3(1.0f));
    // Written as a product so that it rounds as the composed scale does; the literal 0.6f need not
    // be the same float.
    EXPECT_EQ(composed.scale, 0.2f * 3.0f);
}

TEST(Transformation, ParentRotationRotatesChildTranslation) {
    Transformation parent = Transformation::identity();
    // The columns are the images of the axes: x goes to y and y to -x, a quarter turn about z. The
    // child's (1, 0, 0) becomes (0, 1, 0), and adding the parent's (2, 3, 4) gives (2, 4, 4).
    parent.rotation = glm::mat3(glm::vec3(0.0f, 1.0f, 0.0f), glm::vec3(-1.0f, 0.0f, 0.0f),
                                glm::vec3(0.0f, 0.0f, 1.0f));
    parent.translation = glm::vec3(2.0f, 3.0f, 4.0f);
    Transformation child = Transformation::identity();
    child.translation = glm::vec3(1.0f, 0.0f, 0.0f);

    const Transformation composed = parent * child;
    // Entries are 0 and +-1, so every product and sum is exact.
    expect_vec3_eq(composed.translation, glm::vec3(0.0f, 1.0f, 0.0f) + parent.translation);
    expect_mat3_eq(composed.rotation, parent.rotation);
    EXPECT_EQ(composed.scale, 1.0f);
}

class RandomTransformations : public ::testing::Test {
  protected:
    // Orthonormal rotations keep |rotation * t| == |t|, so the mismatch case below stays
    // well clear of the tolerance.
    Transformation random_transformation(float min_scale, float max_scale) {
        std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
        std::uniform_real_distribution<float> offset(-10.0f, 10.0f);
        std::uniform_real_distribution<float> scale(min_scale, max_scale);
        glm::quat q(unit(rng_), unit(rng_), unit(rng_), unit(rng_));
        // A quaternion close to zero has no dependable direction to normalise. The limit is on the
        // squared length, so anything shorter than about 0.03 is replaced by the identity
        // rotation.
        if (glm::dot(q, q) < 1e-3f) {
            q = glm::quat(1.0f, 0.0f, 0.0f, 0.0f);
        }
        // The compiler chooses the order of the three draws inside glm::vec3's parentheses, so the
        // values may vary between toolchains. The tests may rely on the ranges, not on particular
        // numbers.
        return Transformation{glm::vec3(offset(rng_), offset(rng_), offset(rng_)),
                              glm::mat3_cast(glm::normalize(q)), scale(rng_)};
    }

    glm::vec3 random_offset_at_least_one_long() {
        std::uniform_real_distribution<float> component(1.0f, 5.0f);
        // Each component is at least 1 in magnitude, so the offset is at least sqrt(3), about
        // 1.73, long.
        return glm::vec3(component(rng_), -component(rng_), component(rng_));
    }

    // The seed is fixed to make failures repeatable. GoogleTest builds a new fixture for each
    // test, so each one starts from the same point in the sequence.
    std::mt19937 rng_{20240611u};
};

// The two sides round in a different order, and translations may cancel, hence a
// relative tolerance of a few hundred ulps.
constexpr float kProductTolerance = 1e-4f;
constexpr int kRounds = 500;

TEST_F(RandomTransformations, MatrixOfProductMatchesProductOfMatricesWhenParentScaleIsOne) {
    for (int i = 0; i < kRounds; ++i) {
        Transformation a = random_transformation(0.1f, 10.0f);
        // The matrix product places the child at a.scale * (a.rotation * b.translation) +
        // a.translation, while the composition leaves a.scale out. At scale 1 the two are the
        // same.
        a.scale = 1.0f;
        const Transformation b = random_transformation(0.1f, 10.0f);
        scene_test::expect_mat4_near((a * b).as_matrix4(), a.as_matrix4() * b.as_matrix4(),
                                     kProductTolerance);
    }
}

TEST_F(RandomTransformations, MatrixOfProductMatchesProductOfMatricesWhenChildIsNotMoved) {
    for (int i = 0; i < kRounds; ++i) {
        const Transformation a = random_transformation(0.1f, 10.0f);
        Transformation b = random_transformation(0.1f, 10.0f);
        // With nothing to rotate or scale, both sides place the child at a.translation, whatever
        // the parent's scale.
        b.translation = glm::vec3(0.0f);
        scene_test::expect_mat4_near((a * b).as_matrix4(), a.as_matrix4() * b.as_matrix4(),
                                     kProductTolerance);
    }
}

TEST_F(RandomTransformations, MatrixOfProductDiffersInGeneral) {
    for (int i = 0; i < kRounds; ++i) {
        // Scale kept away from 1 so the translations differ by at least half a unit.
        const Transformation a = random_transformation(1.5f, 10.0f);
        Transformation b = random_transformation(0.1f, 10.0f);
        // The translations differ by (a.scale - 1) * |b.translation|, at least 0.5 * 1.73 = 0.87,
        // so some component differs by at least 0.5. Entries stay below about 100, which keeps the
        // allowance near 0.01.
        b.translation = random_offset_at_least_one_long();
        EXPECT_FALSE(scene_test::mat4_near((a * b).as_matrix4(), a.as_matrix4() * b.as_matrix4(),
                                           kProductTolerance))
            << "round " << i;
    }
}

}  // namespace
