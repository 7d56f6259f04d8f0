#version 330 core

// Same inputs as the container program; only position is needed here.
in vec3 position;
in vec2 tex_coords;
in vec3 normal;

uniform mat4 view;
uniform mat4 matrix;
uniform mat4 projection;

void main() {
    gl_Position = projection * view * matrix * vec4(position, 1.0);
}
