// Matrix and transformation comparisons shared by the scene library's tests.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <glm/mat3x3.hpp>
#include <glm/mat4x4.hpp>
#include <glm/vec3.hpp>

#include "scene/transformation.hpp"

namespace scene_test {

// EXPECT_EQ records a failure and carries on, so one call reports every component that is off. The
// comparison is exact, which suits only values whose arithmetic does not round, or rounds alike on
// both sides.
inline void expect_vec3_eq(glm::vec3 actual, glm::vec3 expected) {
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(actual[i], expected[i]) << "component " << i;
    }
}

inline void expect_mat3_eq(const glm::mat3& actual, const glm::mat3& expected) {
    // glm stores matrices by column, so the first index is the column and the second the row.
    for (int c = 0; c < 3; ++c) {
        for (int r = 0; r < 3; ++r) {
            EXPECT_EQ(actual[c][r], expected[c][r]) << "column " << c << " row " << r;
        }
    }
}

inline void expect_mat4_eq(const glm::mat4& actual, const glm::mat4& expected) {
    for (int c = 0; c < 4; ++c) {
        for (int r = 0; r < 4; ++r) {
            EXPECT_EQ(actual[c][r], expected[c][r]) << "column " << c << " row " << r;
        }
    }
}

// Relative to the larger magnitude, floored at 1 so entries near zero compare absolutely.
inline bool near_rel(float a, float b, float tolerance) {
    // For 1000 and 1000.05 with tolerance 1e-4 the allowance is about 0.1, so they match; for 0
    // and 0.001 the floor of 1 makes it 0.0001, so they do not.
    const float magnitude = std::max({1.0f, std::fabs(a), std::fabs(b)});
    return std::fabs(a - b) <= tolerance * magnitude;
}

inline void expect_mat4_near(const glm::mat4& actual, const glm::mat4& expected, float tolerance) {
    for (int c = 0; c < 4; ++c) {
        for (int r = 0; r < 4; ++r) {
            EXPECT_TRUE(near_rel(actual[c][r], expected[c][r], tolerance))
                << "column " << c << " row " << r << ": " << actual[c][r] << " vs "
                << expected[c][r];
        }
    }
}

// Answers with a bool instead of recording failures, so that a test can also assert that two
// matrices differ. One entry out of tolerance is enough for false.
inline bool mat4_near(const glm::mat4& a, const glm::mat4& b, float tolerance) {
    for (int c = 0; c < 4; ++c) {
        for (int r = 0; r < 4; ++r) {
            if (!near_rel(a[c][r], b[c][r], tolerance)) {
                return false;
            }
        }
    }
    return true;
}

inline void expect_transformation_eq(const scene::Transformation& actual,
                                     const scene::Transformation& expected) {
    expect_vec3_eq(actual.translation, expected.translation);
    expect_mat3_eq(actual.rotation, expected.rotation);
    EXPECT_EQ(actual.scale, expected.scale);
}

}  // namespace scene_test
