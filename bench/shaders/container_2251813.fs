#version 330 core

// The map's fragment shader as of commit 2251813, before the highlight change
// (052789c): kept for shader_ab, which times today's against it.

in vec3 world_pos;
in vec3 world_normal;
in vec2 uv;

uniform vec3 object_color;
uniform vec3 light_color;
uniform vec3 light_pos;
uniform vec3 view_pos;
uniform sampler2D tex;

out vec4 frag_color;

// Enough ambient that tiles the light does not reach still read as tiles.
const float AMBIENT_STRENGTH = 0.3;
const float HIGHLIGHT_STRENGTH = 0.5;
const float SHININESS = 32.0;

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

void main() {
    vec3 albedo = texture(tex, uv).rgb * object_color;
    float edge = distance_to_tile_edge(world_pos.xy);
    float blur = fwidth(edge);
    albedo *= mix(BORDER_SHADE, 1.0, smoothstep(BORDER_WIDTH, BORDER_WIDTH + blur, edge));

    // Blinn-Phong: ambient + diffuse + highlight, all tinted by the light colour.
    vec3 n = normalize(world_normal);
    vec3 to_light = normalize(light_pos - world_pos);
    vec3 to_view = normalize(view_pos - world_pos);
    vec3 halfway = normalize(to_light + to_view);

    vec3 ambient = AMBIENT_STRENGTH * light_color;
    vec3 diffuse = max(dot(n, to_light), 0.0) * light_color;
    vec3 highlight = HIGHLIGHT_STRENGTH * pow(max(dot(n, halfway), 0.0), SHININESS) * light_color;

    frag_color = vec4((ambient + diffuse) * albedo + highlight, 1.0);
}
