// Placement of a scene node relative to its parent: translation, rotation and one
// uniform scale, composed down the tree and turned into a model matrix.
#pragma once

#include <glm/mat3x3.hpp>
#include <glm/mat4x4.hpp>
#include <glm/vec3.hpp>

namespace scene {

// Plain value record; nothing is enforced (rotation need not be orthonormal, any scale).
struct Transformation {
    glm::vec3 translation;
    glm::mat3 rotation;
    float scale;

    // Translation 0, identity rotation, scale 1.
    static Transformation identity();

    // Translation * rotation * scale: a point p maps to rotation * (scale * p) + translation.
    glm::mat4 as_matrix4() const;
};

static_assert(sizeof(Transformation) == 13 * sizeof(float));

// Parent on the left. The parent's scale is not applied to the child's translation, so
// as_matrix4(a * b) equals as_matrix4(a) * as_matrix4(b) only if a.scale == 1 or
// b.translation == 0.
Transformation operator*(Transformation a, Transformation b);

}  // namespace scene
