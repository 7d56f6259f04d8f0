#version 330 core

uniform vec3 light_color;

out vec4 frag_color;

void main() {
    // The lamp is drawn unlit, in the light's own colour.
    frag_color = vec4(light_color, 1.0);
}
