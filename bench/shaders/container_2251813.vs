#version 330 core

// The map's vertex shader as of commits 2251813 and 052789c, paired with
// their fragment shaders here (container_052789c.vs links to this file).

in vec3 position;
in vec2 tex_coords;
in vec3 normal;

uniform mat4 view;
uniform mat4 matrix;
uniform mat4 projection;

out vec3 world_pos;
out vec3 world_normal;
out vec2 uv;

void main() {
    vec4 world = matrix * vec4(position, 1.0);
    world_pos = world.xyz;
    // Node transformations are rotation + uniform scale, so mat3(matrix) is the normal
    // matrix up to a factor that normalize() in the fragment shader removes; it also
    // avoids inverting a matrix that a zero scale would make singular.
    world_normal = mat3(matrix) * normal;
    uv = tex_coords;
    gl_Position = projection * view * world;
}
