#version 330 core

in vec3 world_pos;
in vec3 world_normal;
in vec2 uv;

uniform vec3 object_color;
uniform vec3 light_color;
uniform vec3 light_pos;
uniform vec3 view_pos;
uniform sampler2D tex;

out vec4 frag_color;

const float AMBIENT_STRENGTH = 0.1;
const float HIGHLIGHT_STRENGTH = 0.5;
const float SHININESS = 32.0;

void main() {
    vec3 albedo = texture(tex, uv).rgb * object_color;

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
