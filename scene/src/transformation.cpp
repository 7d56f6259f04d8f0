/*
 * Composes placements through 4x4 matrix products and expands one into a model matrix. Scale
 * travels separately: composition multiplies the two factors, and as_matrix4 applies the result to
 * the rotation columns.
 */
#include "scene/transformation.hpp"

namespace scene {

namespace {

// The 4x4 form of a transformation with its scale left out.
glm::mat4 unscaled_matrix(const Transformation& t) {
    const glm::mat3& r = t.rotation;
    return glm::mat4(glm::vec4(r[0], 0.0f), glm::vec4(r[1], 0.0f), glm::vec4(r[2], 0.0f),
                     glm::vec4(t.translation, 1.0f));
}

}  // namespace

Transformation Transformation::identity() {
    return Transformation{glm::vec3(0.0f, 0.0f, 0.0f), glm::mat3(1.0f), 1.0f};
}

glm::mat4 Transformation::as_matrix4() const {
    const float s = scale;
    const glm::mat3& r = rotation;
    return glm::mat4(glm::vec4(r[0].x * s, r[0].y * s, r[0].z * s, 0.0f),
                     glm::vec4(r[1].x * s, r[1].y * s, r[1].z * s, 0.0f),
                     glm::vec4(r[2].x * s, r[2].y * s, r[2].z * s, 0.0f),
                     glm::vec4(translation, 1.0f));
}

Transformation operator*(Transformation a, Transformation b) {
    // With a at the origin, unrotated and of scale 2, and b at (1, 2, 3) with scale 3, the result
    // stays at (1, 2, 3) with scale 6.
    const glm::mat4 c = unscaled_matrix(a) * unscaled_matrix(b);
    return Transformation{
        glm::vec3(c[3]),
        glm::mat3(glm::vec3(c[0]), glm::vec3(c[1]), glm::vec3(c[2])),
        a.scale * b.scale,
    };
}

}  // namespace scene
