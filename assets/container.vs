#version 330 core

in vec3 position;
in vec2 tex_coords;
in vec3 normal;

uniform mat4 view;
uniform mat4 matrix;
uniform mat4 projection;
// The eye in view space, so always the origin; the view matrix takes it back
// to world space, where the fly camera really is.
uniform vec3 view_pos;

out vec3 world_pos;
out vec3 world_normal;
out vec2 uv;
// The same for every fragment of the draw, so worked out here: per fragment
// they made a frame about a fifth slower on llvmpipe.
flat out vec3 eye;
flat out vec3 face;

void main() {
    vec4 world = matrix * vec4(position, 1.0);
    world_pos = world.xyz;
    // Node transformations are rotation + uniform scale, so mat3(matrix) is the normal
    // matrix up to a factor that normalize() in the fragment shader removes; it also
    // avoids inverting a matrix that a zero scale would make singular.
    world_normal = mat3(matrix) * normal;
    uv = tex_coords;

    // The view matrix is a rotation R and a translation t: its inverse is
    // R^T (p - t).
    eye = transpose(mat3(view)) * (view_pos - view[3].xyz);

    // The normal of the plane actually drawn, turned towards the eye. The map
    // lies in its own xy plane (the tile borders read its layout from x and
    // y), so that is the model's z axis; the vertex normal (0, 1, 0) lies in
    // the plane and cannot tell which face of the map the light falls on.
    // The eye is on one side of the whole plane, so every vertex agrees.
    vec3 plane = normalize(matrix[2].xyz);
    face = dot(plane, eye - world_pos) < 0.0 ? -plane : plane;

    gl_Position = projection * view * world;
}
