#version 330 core

in vec3 direction;

uniform samplerCube skybox;

out vec4 frag_color;

void main() {
    frag_color = vec4(texture(skybox, direction).rgb, 1.0);
}
