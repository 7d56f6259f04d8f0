#pragma once

#include <array>
#include <cstddef>
#include <string_view>
#include <vector>

#include "base/expected.hpp"
#include "base/stop.hpp"
#include "gl/gl_platform.hpp"
#include "scene/scene.hpp"
#include "world/hexgrid.hpp"
#include "world/render_data.hpp"

namespace kelvo {

// The map lies flat in this plane.
inline constexpr float MAP_PLANE_Z = -3.0f;

// 18 vertices per hex, in the set's iteration order; tex (0, 0), normal (0, 1, 0).
std::vector<Vertex> map_to_mesh(const HexMap& map);

// Stops the program with "assertion failed: corners.len() == map.len() * 6 * 3"
// unless corners == hexes * 18.
void check_corner_count(std::size_t corners, std::size_t hexes);

// The light cube: edge 1, centred on the origin; faces back, front, left, right,
// bottom, top, two triangles each.
inline constexpr std::array<Vertex, 36> CUBE_VERTICES{{
    // back (z = -0.5)
    {{-0.5f, -0.5f, -0.5f}, {0.0f, 0.0f}, {0.0f, 0.0f, -1.0f}},
    {{0.5f, 0.5f, -0.5f}, {1.0f, 1.0f}, {0.0f, 0.0f, -1.0f}},
    {{0.5f, -0.5f, -0.5f}, {1.0f, 0.0f}, {0.0f, 0.0f, -1.0f}},
    {{0.5f, 0.5f, -0.5f}, {1.0f, 1.0f}, {0.0f, 0.0f, -1.0f}},
    {{-0.5f, -0.5f, -0.5f}, {0.0f, 0.0f}, {0.0f, 0.0f, -1.0f}},
    {{-0.5f, 0.5f, -0.5f}, {0.0f, 1.0f}, {0.0f, 0.0f, -1.0f}},
    // front (z = +0.5)
    {{-0.5f, -0.5f, 0.5f}, {0.0f, 0.0f}, {0.0f, 0.0f, 1.0f}},
    {{0.5f, -0.5f, 0.5f}, {1.0f, 0.0f}, {0.0f, 0.0f, 1.0f}},
    {{0.5f, 0.5f, 0.5f}, {1.0f, 1.0f}, {0.0f, 0.0f, 1.0f}},
    {{0.5f, 0.5f, 0.5f}, {1.0f, 1.0f}, {0.0f, 0.0f, 1.0f}},
    {{-0.5f, 0.5f, 0.5f}, {0.0f, 1.0f}, {0.0f, 0.0f, 1.0f}},
    {{-0.5f, -0.5f, 0.5f}, {0.0f, 0.0f}, {0.0f, 0.0f, 1.0f}},
    // left (x = -0.5)
    {{-0.5f, 0.5f, 0.5f}, {1.0f, 0.0f}, {-1.0f, 0.0f, 0.0f}},
    {{-0.5f, 0.5f, -0.5f}, {1.0f, 1.0f}, {-1.0f, 0.0f, 0.0f}},
    {{-0.5f, -0.5f, -0.5f}, {0.0f, 1.0f}, {-1.0f, 0.0f, 0.0f}},
    {{-0.5f, -0.5f, -0.5f}, {0.0f, 1.0f}, {-1.0f, 0.0f, 0.0f}},
    {{-0.5f, -0.5f, 0.5f}, {0.0f, 0.0f}, {-1.0f, 0.0f, 0.0f}},
    {{-0.5f, 0.5f, 0.5f}, {1.0f, 0.0f}, {-1.0f, 0.0f, 0.0f}},
    // right (x = +0.5)
    {{0.5f, 0.5f, 0.5f}, {1.0f, 0.0f}, {1.0f, 0.0f, 0.0f}},
    {{0.5f, -0.5f, -0.5f}, {0.0f, 1.0f}, {1.0f, 0.0f, 0.0f}},
    {{0.5f, 0.5f, -0.5f}, {1.0f, 1.0f}, {1.0f, 0.0f, 0.0f}},
    {{0.5f, -0.5f, -0.5f}, {0.0f, 1.0f}, {1.0f, 0.0f, 0.0f}},
    {{0.5f, 0.5f, 0.5f}, {1.0f, 0.0f}, {1.0f, 0.0f, 0.0f}},
    {{0.5f, -0.5f, 0.5f}, {0.0f, 0.0f}, {1.0f, 0.0f, 0.0f}},
    // bottom (y = -0.5)
    {{-0.5f, -0.5f, -0.5f}, {0.0f, 1.0f}, {0.0f, -1.0f, 0.0f}},
    {{0.5f, -0.5f, -0.5f}, {1.0f, 1.0f}, {0.0f, -1.0f, 0.0f}},
    {{0.5f, -0.5f, 0.5f}, {1.0f, 0.0f}, {0.0f, -1.0f, 0.0f}},
    {{0.5f, -0.5f, 0.5f}, {1.0f, 0.0f}, {0.0f, -1.0f, 0.0f}},
    {{-0.5f, -0.5f, 0.5f}, {0.0f, 0.0f}, {0.0f, -1.0f, 0.0f}},
    {{-0.5f, -0.5f, -0.5f}, {0.0f, 1.0f}, {0.0f, -1.0f, 0.0f}},
    // top (y = +0.5)
    {{-0.5f, 0.5f, -0.5f}, {0.0f, 1.0f}, {0.0f, 1.0f, 0.0f}},
    {{0.5f, 0.5f, 0.5f}, {1.0f, 0.0f}, {0.0f, 1.0f, 0.0f}},
    {{0.5f, 0.5f, -0.5f}, {1.0f, 1.0f}, {0.0f, 1.0f, 0.0f}},
    {{0.5f, 0.5f, 0.5f}, {1.0f, 0.0f}, {0.0f, 1.0f, 0.0f}},
    {{-0.5f, 0.5f, -0.5f}, {0.0f, 1.0f}, {0.0f, 1.0f, 0.0f}},
    {{-0.5f, 0.5f, 0.5f}, {0.0f, 0.0f}, {0.0f, 1.0f, 0.0f}},
}};

// The sky cube: edge 2, centred on the origin; triangle pairs cover the faces
// -z, -x, +x, +z, +y, -y in that order. One triangle per line.
// clang-format off
inline constexpr std::array<SkyVertex, 36> SKYBOX_VERTICES{{
    // -z
    {{-1.0f, 1.0f, -1.0f}}, {{-1.0f, -1.0f, -1.0f}}, {{1.0f, -1.0f, -1.0f}},
    {{1.0f, -1.0f, -1.0f}}, {{1.0f, 1.0f, -1.0f}}, {{-1.0f, 1.0f, -1.0f}},
    // -x
    {{-1.0f, -1.0f, 1.0f}}, {{-1.0f, -1.0f, -1.0f}}, {{-1.0f, 1.0f, -1.0f}},
    {{-1.0f, 1.0f, -1.0f}}, {{-1.0f, 1.0f, 1.0f}}, {{-1.0f, -1.0f, 1.0f}},
    // +x
    {{1.0f, -1.0f, -1.0f}}, {{1.0f, -1.0f, 1.0f}}, {{1.0f, 1.0f, 1.0f}},
    {{1.0f, 1.0f, 1.0f}}, {{1.0f, 1.0f, -1.0f}}, {{1.0f, -1.0f, -1.0f}},
    // +z
    {{-1.0f, -1.0f, 1.0f}}, {{-1.0f, 1.0f, 1.0f}}, {{1.0f, 1.0f, 1.0f}},
    {{1.0f, 1.0f, 1.0f}}, {{1.0f, -1.0f, 1.0f}}, {{-1.0f, -1.0f, 1.0f}},
    // +y
    {{-1.0f, 1.0f, -1.0f}}, {{1.0f, 1.0f, -1.0f}}, {{1.0f, 1.0f, 1.0f}},
    {{1.0f, 1.0f, 1.0f}}, {{-1.0f, 1.0f, 1.0f}}, {{-1.0f, 1.0f, -1.0f}},
    // -y
    {{-1.0f, -1.0f, -1.0f}}, {{-1.0f, -1.0f, 1.0f}}, {{1.0f, -1.0f, -1.0f}},
    {{1.0f, -1.0f, -1.0f}}, {{-1.0f, -1.0f, 1.0f}}, {{1.0f, -1.0f, 1.0f}},
}};
// clang-format on

// Everything the frame drawing reads: the sky box, the scene tree of root,
// map and light, and which node is the light.
struct LoadedScene {
    SkyBox sky_box;
    scene::Scene<RenderData> scene;
    std::size_t light_node = 0;

    LoadedScene(SkyBox sky, scene::Scene<RenderData> tree, std::size_t light) noexcept
        : sky_box(std::move(sky)), scene(std::move(tree)), light_node(light) {}
    LoadedScene(LoadedScene&&) noexcept = default;
    LoadedScene& operator=(LoadedScene&&) noexcept = default;
    LoadedScene(const LoadedScene&) = delete;
    LoadedScene& operator=(const LoadedScene&) = delete;
    // Releases in a fixed order: the sky box's texture and program, then the
    // nodes in list order, each its children, then its vertices, texture and
    // program.
    ~LoadedScene();
};

// Builds the textures, the three programs, the map mesh, the light cube, the
// sky box and the three-node scene. Prints "looking for: ...", "found it" and
// "Found 3 shaders". Any failure stops: its message is written at once and
// the Stop is returned, with everything made so far released.
kelvo::expected<LoadedScene, Stop> load_scene(std::string_view asset_folder);
// In the steps of `plan` (gl/gl_platform.hpp); the form above takes the
// platform's.
kelvo::expected<LoadedScene, Stop> load_scene(std::string_view asset_folder, const StepPlan& plan);

}  // namespace kelvo
