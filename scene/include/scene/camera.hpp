// The camera's two matrices for a frame: a glFrustum-style perspective projection built
// from a vertical field of view, and the right-handed look-at view matrix.
#pragma once

#include <array>
#include <glm/mat4x4.hpp>
#include <glm/vec3.hpp>

namespace scene {

// Plain value record of 22 floats. Only the bounds and `position` are ever read.
struct Camera {
    glm::vec3 position;
    glm::vec3 front;
    glm::vec3 up;
    glm::vec3 right;
    float left_bound;
    float right_bound;
    float bottom_bound;
    float top_bound;
    float near;
    float far;
    // Carried along for layout only; set to 0, 1, 1, 0 and never read.
    std::array<float, 4> reserved;

    // fovy: full vertical field of view in radians; aspect: width / height;
    // near < far: distances of the clipping planes.
    static Camera from_perspective(float fovy, float aspect, float near, float far);

    // The glFrustum matrix of the six bounds; equal near/far or bottom/top give non-finite
    // entries.
    glm::mat4 projection() const;

    // Right-handed view matrix looking from eye towards center. Eye == center, or a view
    // direction parallel to up, gives NaNs.
    static glm::mat4 look_at(glm::vec3 eye, glm::vec3 center, glm::vec3 up);
};

static_assert(sizeof(Camera) == 22 * sizeof(float));

}  // namespace scene
