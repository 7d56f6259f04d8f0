#include "world/kelvoscene.hpp"

#include <cstdio>
#include <cstdlib>
#include <string>

#include "base/files.hpp"
#include "base/os.hpp"
#include "world/textures.hpp"

namespace kelvo {

std::vector<Vertex> map_to_mesh(const HexMap& map) {
    const HexLayout& layout = MAP_LAYOUT;

    // Each hex's 18 points stay contiguous; hexes come in the set's order.
    std::vector<glm::vec2> corners;
    for (const HexCoord& hex : map) {
        const std::vector<glm::vec2> points = triangle_corners(layout, hex);
        corners.insert(corners.end(), points.begin(), points.end());
    }

    std::vector<Vertex> vertices;
    vertices.reserve(corners.size());
    for (const glm::vec2& p : corners) {
        // Normal +y on purpose, not along the plane's z axis.
        vertices.push_back(Vertex{{p.x, p.y, MAP_PLANE_Z}, {0.0f, 0.0f}, {0.0f, 1.0f, 0.0f}});
    }

    check_corner_count(corners.size(), map.size());
    return vertices;
}

void check_corner_count(std::size_t corners, std::size_t hexes) {
    if (corners == hexes * 6 * 3) {
        return;
    }
    std::fputs("assertion failed: corners.len() == map.len() * 6 * 3\n", stderr);
    std::abort();
}

}  // namespace kelvo

namespace kelvo {
namespace {

// Hands the list's memory back now: assigning {} would only empty it and keep
// the storage until the list itself goes.
template <class T>
void release_list(std::vector<T>& list) noexcept {
    std::vector<T>().swap(list);
}

}  // namespace

LoadedScene::~LoadedScene() {
    sky_box.texture.reset();
    sky_box.program.reset();
    for (auto& node : scene.nodes) {
        release_list(node.children);
        if (node.data) {
            release_list(node.data->vertices);
            node.data->texture.reset();
            node.data->program.reset();
        }
    }
}

namespace {

struct ShaderFiles {
    std::string_view vertex;
    std::string_view fragment;
};

// Built in this order: container (the map), light (the cube), cubemap (the sky).
constexpr std::array<ShaderFiles, 3> shader_files = {{
    {"container.vs", "container.fs"},
    {"light.vs", "light.fs"},
    {"cubemap.vs", "cubemap.fs"},
}};

// The programs built so far, in build order. A failed load drops them newest
// first, like everything else it made; a plain vector would drop the oldest
// first.
class BuiltPrograms {
  public:
    BuiltPrograms() { programs_.reserve(shader_files.size()); }
    BuiltPrograms(const BuiltPrograms&) = delete;
    BuiltPrograms& operator=(const BuiltPrograms&) = delete;
    ~BuiltPrograms() {
        while (!programs_.empty()) programs_.pop_back();
    }

    void push(Program program) { programs_.push_back(std::move(program)); }
    const Program& operator[](std::size_t i) const { return programs_[i]; }
    std::size_t size() const noexcept { return programs_.size(); }

  private:
    std::vector<Program> programs_;
};

kelvo::expected<std::string, Stop> read_shader(std::string_view folder, std::string_view name) {
    const std::string path = join_path(folder, name);
    if (!is_valid_utf8(path)) {
        return kelvo::unexpected(stop("path is not valid UTF-8: " + utf8_lossy(path)));
    }
    auto text = read_file_to_string(path);
    if (!text) return kelvo::unexpected(stop(path + ": " + text.error().message));
    return std::move(*text);
}

}  // namespace

kelvo::expected<LoadedScene, Stop> load_scene(std::string_view asset_folder) {
    return load_scene(asset_folder, startup_step_plan());
}

kelvo::expected<LoadedScene, Stop> load_scene(std::string_view asset_folder, const StepPlan& plan) {
    // Each texture's decoding and upload, the sky faces' bands
    // (load_cube_map) and each program are steps of start-up of their own
    // (os::end_of_step), each with its GL checks as the plan says.
    auto texture = load_texture_2d(asset_folder, plan);
    if (!texture) return kelvo::unexpected(stop(texture.error()));
    auto cube_map = load_cube_map(asset_folder, plan);
    if (!cube_map) return kelvo::unexpected(stop(cube_map.error()));

    // Declared after the textures, so that a failure drops the programs first.
    BuiltPrograms programs;
    {
        std::vector<std::string> sources;  // released once the last program is built
        for (const ShaderFiles& files : shader_files) {
            auto vertex = read_shader(asset_folder, files.vertex);
            if (!vertex) return kelvo::unexpected(vertex.error());
            auto fragment = read_shader(asset_folder, files.fragment);
            if (!fragment) return kelvo::unexpected(fragment.error());
            auto program = gl_step(
                plan.defer_gl_checks, [&] { return Program::create(*vertex, *fragment); },
                [](GlError error) { return kelvo::unexpected(std::to_string(error.code)); });
            if (!program) return kelvo::unexpected(stop(quoted(program.error())));
            programs.push(std::move(*program));
            sources.push_back(std::move(*vertex));
            sources.push_back(std::move(*fragment));
        }
    }
    print_line("Found " + std::to_string(programs.size()) + " shaders");

    RenderData light_cube{{CUBE_VERTICES.begin(), CUBE_VERTICES.end()}, *texture, programs[1]};
    const HexMap map = make_hex_map();
    RenderData map_record{map_to_mesh(map), *texture, programs[0]};
    SkyBox sky_box{{SKYBOX_VERTICES.begin(), SKYBOX_VERTICES.end()}, *cube_map, programs[2]};

    scene::Scene<RenderData> tree;
    const std::size_t root = tree.push({});
    const std::size_t map_node = tree.push(
        {.parent = root, .children = {}, .data = std::move(map_record), .transformation = {}});
    const std::size_t light_node = tree.push(
        {.parent = root, .children = {}, .data = std::move(light_cube), .transformation = {}});
    tree.nodes[root].children.push_back(map_node);
    tree.nodes[root].children.push_back(light_node);
    tree.root = root;

    scene::Transformation placement = scene::Transformation::identity();
    placement.translation = {1.2f, 1.0f, -4.5f};
    placement.scale = 0.2f;
    tree.nodes[light_node].transformation = placement;

    // The loader's own references (texture, cube map, programs) go with this
    // scope, leaving each object held by the records alone.
    return LoadedScene(std::move(sky_box), std::move(tree), light_node);
}

}  // namespace kelvo
