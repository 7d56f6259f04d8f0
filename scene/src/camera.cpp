/*
 * Derives clipping bounds from a field of view, turns such bounds into a projection matrix, and
 * separately builds a view matrix from three vectors. The matrices are column-major, so m[c][r] is
 * column c, row r.
 */
#include "scene/camera.hpp"

#include <cmath>
#include <glm/geometric.hpp>

namespace scene {

namespace {

// Multiplies by the reciprocal length rather than dividing, so a zero vector yields NaNs.
glm::vec3 normalise(glm::vec3 v) {
    return v * (1.0f / std::sqrt(glm::dot(v, v)));
}

}  // namespace

Camera Camera::from_perspective(float fovy, float aspect, float near, float far) {
    // Half the height of the near plane: a quarter-turn fovy with near 1 gives tan(pi/4) * 1 = 1.
    const float ymax = std::tan(fovy * 0.5f) * near;
    return Camera{
        .position = glm::vec3(0.0f, 0.0f, 0.0f),
        .front = glm::vec3(0.0f, 0.0f, -1.0f),
        .up = glm::vec3(0.0f, 1.0f, 0.0f),
        .right = glm::vec3(1.0f, 0.0f, 0.0f),
        .left_bound = (-ymax) * aspect,
        .right_bound = aspect * ymax,
        .bottom_bound = -ymax,
        .top_bound = ymax,
        .near = near,
        .far = far,
        .reserved = {0.0f, 1.0f, 1.0f, 0.0f},
    };
}

glm::mat4 Camera::projection() const {
    const float l = left_bound;
    const float r = right_bound;
    const float b = bottom_bound;
    const float t = top_bound;
    const float n = near;
    const float f = far;

    glm::mat4 m(0.0f);
    m[0][0] = 2.0f * n / (r - l);
    m[1][1] = 2.0f * n / (t - b);
    m[2][0] = (r + l) / (r - l);
    m[2][1] = (t + b) / (t - b);
    // With near 1 and far 3 this is -4 / 2 = -2, and m[3][2] is -6 / 2 = -3.
    m[2][2] = -(f + n) / (f - n);
    m[2][3] = -1.0f;
    m[3][2] = -(2.0f * f * n) / (f - n);
    return m;
}

glm::mat4 Camera::look_at(glm::vec3 eye, glm::vec3 center, glm::vec3 up) {
    const glm::vec3 f = normalise(center - eye);
    // The operand order makes s point right: forward -z and up +y give +x.
    const glm::vec3 s = normalise(glm::cross(f, up));
    // s and f are orthogonal unit vectors, so u needs no normalising.
    const glm::vec3 u = glm::cross(s, f);

    glm::mat4 m(0.0f);
    m[0][0] = s.x;
    m[0][1] = u.x;
    m[0][2] = -f.x;
    m[1][0] = s.y;
    m[1][1] = u.y;
    m[1][2] = -f.y;
    m[2][0] = s.z;
    m[2][1] = u.z;
    m[2][2] = -f.z;
    m[3][0] = -glm::dot(s, eye);
    m[3][1] = -glm::dot(u, eye);
    // Positive because the third row holds -f.
    m[3][2] = glm::dot(f, eye);
    m[3][3] = 1.0f;
    return m;
}

}  // namespace scene
