#version 330 core

// The map's fragment shader as of commit 052789c (the highlight change), which
// worked out the eye and the face normal for every fragment: kept for
// shader_ab and for the GL test that checks assets/container.fs draws the
// same picture.

in vec3 world_pos;
in vec3 world_normal;
in vec2 uv;

uniform vec3 object_color;
uniform vec3 light_color;
uniform vec3 light_pos;
// The eye in view space, so always the origin; the view matrix takes it back
// to world space, where the fly camera really is.
uniform vec3 view_pos;
uniform mat4 view;
uniform sampler2D tex;

out vec4 frag_color;

// Enough ambient that tiles the light does not reach still read as tiles.
const float AMBIENT_STRENGTH = 0.3;
const float HIGHLIGHT_STRENGTH = 0.5;
const float SHININESS = 32.0;
// Below this cosine between the light and the face a highlight fades out.
const float GRAZING = 0.1;
// The lamp is a cube of edge 0.2; as a ball, about this radius.
const float LAMP_RADIUS = 0.1;

const float SQRT3 = 1.7320508;
// Tile borders: width in world units, and how dark they get.
const float BORDER_WIDTH = 0.035;
const float BORDER_SHADE = 0.55;

// Distance from p to the nearest edge of its tile: pointy-top hexes of
// circumradius 1 with hex (0, 0, 0) at the origin, the map's own layout.
float distance_to_tile_edge(vec2 p) {
    vec3 cube = vec3(SQRT3 / 3.0 * p.x - p.y / 3.0, 2.0 / 3.0 * p.y, 0.0);
    cube.z = -cube.x - cube.y;
    vec3 hex = round(cube);
    vec3 off = abs(hex - cube);
    if (off.x > off.y && off.x > off.z) {
        hex.x = -hex.y - hex.z;
    } else if (off.y > off.z) {
        hex.y = -hex.x - hex.z;
    }
    vec2 center = vec2(SQRT3 * hex.x + SQRT3 / 2.0 * hex.y, 1.5 * hex.y);
    vec2 d = abs(p - center);
    // Flat sides face +-x and +-60 degrees from it; the apothem is sqrt(3) / 2.
    return SQRT3 / 2.0 - max(d.x, dot(d, vec2(0.5, SQRT3 / 2.0)));
}

// Lambert's cosine for a round lamp of angular radius asin(sin_radius): while
// part of the lamp has set below the normal's horizon, only the rest lights the
// point, so the cosine fades to 0 with a continuous slope rather than a kink
// (a bare max(cosine, 0) draws the terminator as a hard line across the tiles).
float sphere_light_cosine(float cosine, float sin_radius) {
    float s = min(sin_radius, 1.0);
    if (cosine >= s) return cosine;
    if (cosine <= -s) return 0.0;
    return (cosine + s) * (cosine + s) / (4.0 * s);
}

void main() {
    vec3 albedo = texture(tex, uv).rgb * object_color;
    float edge = distance_to_tile_edge(world_pos.xy);
    float blur = fwidth(edge);
    albedo *= mix(BORDER_SHADE, 1.0, smoothstep(BORDER_WIDTH, BORDER_WIDTH + blur, edge));

    // The normal of the plane actually drawn. The vertex normal (0, 1, 0) lies
    // in the map's own plane (z = -3), so it cannot tell which face of the map
    // the light falls on; this one can.
    vec3 face = normalize(cross(dFdx(world_pos), dFdy(world_pos)));

    // The view matrix is a rotation R and a translation t: its inverse is
    // R^T (p - t).
    vec3 eye = transpose(mat3(view)) * (view_pos - view[3].xyz);
    vec3 n = normalize(world_normal);
    vec3 to_light = normalize(light_pos - world_pos);
    vec3 to_eye = normalize(eye - world_pos);
    if (dot(face, to_eye) < 0.0) face = -face;

    // Diffuse light does not depend on the eye and leaves a thin tile on both
    // faces, as through paper: it follows the vertex normal alone.
    float n_dot_l =
        sphere_light_cosine(dot(n, to_light), LAMP_RADIUS / length(light_pos - world_pos));
    vec3 ambient = AMBIENT_STRENGTH * light_color;
    vec3 diffuse = n_dot_l * light_color;

    // A highlight is the lamp mirrored by the face it shines on, so it needs
    // the lamp on the face the eye sees. From the start it is not: the lamp
    // (z = -4.5) is behind the map and the eye (z = 0) in front, so to_light
    // and to_eye point to opposite sides and nearly cancel. Their sum is zero
    // where the line from the eye to the lamp meets the map, at (0.8, 0.67),
    // just above the corner of the tile border x = 0.87; around that point the
    // half vector turns through every direction within a few pixels, and
    // where it swept past the vertex normal it drew a thin, sharp wedge down
    // the border. With the lamp on the seen side,
    // |to_light + to_eye| >= dot(face, to_light) > 0 and the half vector is
    // well defined; the weights fade the highlight out smoothly as the light
    // grazes the face or sinks below the vertex normal's horizon.
    float light_on_face = dot(face, to_light);
    vec3 highlight = vec3(0.0);
    if (light_on_face > 0.0) {
        vec3 halfway = normalize(to_light + to_eye);
        float lobe = pow(max(dot(n, halfway), 0.0), SHININESS);
        highlight = HIGHLIGHT_STRENGTH * lobe * n_dot_l *
                    smoothstep(0.0, GRAZING, light_on_face) * light_color;
    }

    frag_color = vec4((ambient + diffuse) * albedo + highlight, 1.0);
}
