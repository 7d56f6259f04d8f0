// The records of what is drawn and the vertex layouts the shaders read.
#pragma once

#include <array>
#include <cstddef>
#include <type_traits>
#include <vector>

#include "gl/shader.hpp"
#include "gl/texture.hpp"

namespace kelvo {

// One mesh vertex exactly as the GPU reads it: eight packed floats, stride 32,
// uploaded as stored (position at 0, tex_coords at 12, normal at 20).
struct Vertex {
    std::array<float, 3> position;
    std::array<float, 2> tex_coords;
    std::array<float, 3> normal;

    friend constexpr bool operator==(const Vertex&, const Vertex&) = default;
};

static_assert(std::is_standard_layout_v<Vertex>);
static_assert(std::is_trivially_copyable_v<Vertex>);
static_assert(sizeof(Vertex) == 32);
static_assert(offsetof(Vertex, position) == 0);
static_assert(offsetof(Vertex, tex_coords) == 12);
static_assert(offsetof(Vertex, normal) == 20);

// How the shaders' inputs read a Vertex: GL_FLOAT, not normalised, stride 32.
struct VertexAttribute {
    const char* name;
    int components;
    std::size_t offset;
};
inline constexpr std::array<VertexAttribute, 3> VERTEX_ATTRIBUTES = {{
    {"position", 3, offsetof(Vertex, position)},
    {"tex_coords", 2, offsetof(Vertex, tex_coords)},
    {"normal", 3, offsetof(Vertex, normal)},
}};

// A sky-box vertex: position only, stride 12.
struct SkyVertex {
    std::array<float, 3> position;

    friend constexpr bool operator==(const SkyVertex&, const SkyVertex&) = default;
};

static_assert(std::is_standard_layout_v<SkyVertex>);
static_assert(std::is_trivially_copyable_v<SkyVertex>);
static_assert(sizeof(SkyVertex) == 12);
static_assert(offsetof(SkyVertex, position) == 0);

// What a scene node draws: its own triangles (GL_TRIANGLES, no index buffer)
// with a shared texture and a shared program.
struct RenderData {
    std::vector<Vertex> vertices;
    TextureRef texture;  // bound to the sampler "tex"
    Program program;
};

// The sky cube, drawn last, outside the scene tree.
struct SkyBox {
    std::vector<SkyVertex> vertices;
    TextureRef texture;  // a GL_TEXTURE_CUBE_MAP, bound to the sampler "skybox"
    Program program;
};

}  // namespace kelvo
