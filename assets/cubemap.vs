#version 330 core

in vec3 position;

uniform mat4 view;
uniform mat4 projection;

out vec3 direction;

void main() {
    // The cube's local position is the look-up direction.
    direction = position;
    // Keep the rotation only, so even a view with translation cannot move the sky.
    mat4 rot_view = mat4(mat3(view));
    vec4 p = projection * rot_view * vec4(position, 1.0);
    // z = w gives depth 1.0 (far plane); with GL_LEQUAL the sky stays behind everything.
    gl_Position = p.xyww;
}
