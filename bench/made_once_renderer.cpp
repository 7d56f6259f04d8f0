/*
 * Puts the vertices of a loaded scene into GL buffers once, then draws frames from them without
 * uploading again. create takes each node with data in turn: upload leaves its vertex array and
 * buffer bound, and bind_attribute records the layout in them, so the two must run in that order.
 * draw walks the scene, finds each node's arrays by node index, and draws the sky box after the
 * nodes. A GL error ends either method at once with its text, so a frame that failed is not
 * swapped.
 */
#include "made_once_renderer.hpp"

#include <array>
#include <cstdint>

#include "app/frame.hpp"
#include "gl/gl_api.hpp"
#include "gl/gl_util.hpp"
#include "scene/camera.hpp"

namespace kelvo::bench {
namespace {

// The code in decimal: GL_INVALID_OPERATION, 0x0502, becomes "1282".
std::string code_text(GlError error) {
    return std::to_string(error.code);
}

// The same check after every call as draw_scene makes, so that the two
// differ only in where their vertex arrays and buffers come from.
#define KELVO_REF_CHECKED(call)                                   \
    do {                                                          \
        call;                                                     \
        if (auto checked = check_gl_error(); !checked) {          \
            return kelvo::unexpected(code_text(checked.error())); \
        }                                                         \
    } while (false)

struct Attribute {
    const char* name;
    GLint components;
    std::uintptr_t offset;
};

constexpr std::array<Attribute, 3> scene_attributes = {{
    {"position", 3, offsetof(Vertex, position)},
    {"tex_coords", 2, offsetof(Vertex, tex_coords)},
    {"normal", 3, offsetof(Vertex, normal)},
}};

// With a buffer bound to GL_ARRAY_BUFFER, glVertexAttribPointer takes its pointer argument as a
// byte offset into that buffer.
const void* byte_offset(std::uintptr_t offset) {
    return reinterpret_cast<const void*>(offset);
}

template <class V>
kelvo::expected<std::pair<VAORef, VBORef>, std::string> upload(const std::vector<V>& vertices) {
    auto vao = VAORef::create();
    if (!vao) return kelvo::unexpected(code_text(vao.error()));
    auto vbo = VBORef::create();
    if (!vbo) return kelvo::unexpected(code_text(vbo.error()));
    KELVO_REF_CHECKED(gl.BindVertexArray(vao->name()));
    KELVO_REF_CHECKED(gl.BindBuffer(GL_ARRAY_BUFFER, vbo->name()));
    // The size is in bytes. GL copies the vertices during the call, so drawing needs the vector
    // later only for its count.
    KELVO_REF_CHECKED(gl.BufferData(GL_ARRAY_BUFFER,
                                    static_cast<GLsizeiptr>(vertices.size() * sizeof(V)),
                                    vertices.data(), GL_STATIC_DRAW));
    return std::pair{std::move(*vao), std::move(*vbo)};
}

// glVertexAttribPointer stores the buffer bound at that moment in the bound vertex array; with
// another pair bound, the layout would land in the wrong object.
kelvo::expected<void, std::string> bind_attribute(const Program& program, const Attribute& a,
                                                  GLsizei stride) {
    const auto location = program.get_attribute_location(a.name);
    if (!location) return kelvo::unexpected(code_text(location.error()));
    // -1 means the linked program has no active attribute of this name, for example a normal its
    // shader never uses. That counts as success; cast to GLuint it would be 4294967295, an index
    // GL rejects.
    if (*location == -1) return {};
    const auto index = static_cast<GLuint>(*location);
    KELVO_REF_CHECKED(gl.VertexAttribPointer(index, a.components, GL_FLOAT, GL_FALSE, stride,
                                             byte_offset(a.offset)));
    // Attributes start out disabled in a new vertex array, and the shader would then get one
    // constant value for every vertex.
    KELVO_REF_CHECKED(gl.EnableVertexAttribArray(index));
    return {};
}

}  // namespace

kelvo::expected<MadeOnceRenderer, std::string> MadeOnceRenderer::create(const LoadedScene& loaded) {
    std::vector<std::optional<Arrays>> nodes(loaded.scene.nodes.size());
    for (std::size_t i = 0; i < loaded.scene.nodes.size(); ++i) {
        const auto& data = loaded.scene.nodes[i].data;
        if (!data) continue;
        auto arrays = upload(data->vertices);
        if (!arrays) return kelvo::unexpected(arrays.error());
        // The locations come from this node's own program, so giving the node another program
        // later calls for a new renderer.
        for (const Attribute& a : scene_attributes) {
            if (auto bound = bind_attribute(data->program, a, sizeof(Vertex)); !bound) {
                return kelvo::unexpected(bound.error());
            }
        }
        nodes[i] = Arrays{std::move(arrays->first), std::move(arrays->second)};
    }
    auto sky = upload(loaded.sky_box.vertices);
    if (!sky) return kelvo::unexpected(sky.error());
    if (auto bound = bind_attribute(loaded.sky_box.program, {"position", 3, 0}, sizeof(SkyVertex));
        !bound) {
        return kelvo::unexpected(bound.error());
    }
    // Otherwise the sky box's vertex array would stay bound and take up any attribute change made
    // elsewhere.
    KELVO_REF_CHECKED(gl.BindVertexArray(0));
    return MadeOnceRenderer(std::move(nodes),
                            Arrays{std::move(sky->first), std::move(sky->second)});
}

kelvo::expected<void, std::string> MadeOnceRenderer::draw(SDL_Window* window,
                                                          const FlyCamera& camera,
                                                          const LoadedScene& loaded) const {
    KELVO_REF_CHECKED(gl.ClearColor(0.0f, 0.0f, 1.0f, 1.0f));
    KELVO_REF_CHECKED(gl.Clear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT));

    int width = 0;
    int height = 0;
    SDL_GetWindowSize(window, &width, &height);
    // The casts keep the fraction: 800 by 600 gives 1.333, where integer division would give 1.
    const float aspect = static_cast<float>(width) / static_cast<float>(height);
    const scene::Camera view_camera =
        scene::Camera::from_perspective(FIELD_OF_VIEW_Y, aspect, NEAR_PLANE, FAR_PLANE);
    const auto& light = scene::checked_at(loaded.scene.nodes, loaded.light_node);
    if (!light.transformation)
        return kelvo::unexpected(std::string("the light node carries no transformation"));
    const glm::mat4 view =
        scene::Camera::look_at(camera.position, camera.position + camera.front, camera.up);
    const glm::mat4 projection = view_camera.projection();
    const glm::vec3 light_pos = light.transformation->translation;
    const glm::vec3 view_pos = view_camera.position;

    scene::DFNodeIterator<RenderData> walk(loaded.scene);
    while (const auto step = walk.next()) {
        const auto& node = scene::checked_at(loaded.scene.nodes, step->first);
        if (!node.data) continue;
        const RenderData& data = *node.data;
        const glm::mat4 model = step->second.as_matrix4();
        // The slot is read without a test: it is filled because create saw data on the same node,
        // which holds only while the scene is the one create was given.
        KELVO_REF_CHECKED(gl.BindVertexArray(nodes_[step->first]->vao.name()));
        KELVO_REF_CHECKED(gl.UseProgram(data.program.name()));
        const std::array<UniformEntry, 8> uniforms = {{
            {"view", UniformValue::mat4(view)},
            {"matrix", UniformValue::mat4(model)},
            {"projection", UniformValue::mat4(projection)},
            {"object_color", UniformValue::vec3(OBJECT_COLOR)},
            {"light_color", UniformValue::vec3(LIGHT_COLOR)},
            {"light_pos", UniformValue::vec3(light_pos)},
            {"view_pos", UniformValue::vec3(view_pos)},
            {"tex", UniformValue::texture_unit(data.texture)},
        }};
        if (auto set = setup_uniforms(uniforms, data.program); !set) {
            return kelvo::unexpected(code_text(set.error()));
        }
        // GL state lasts from frame to frame, and the sky box below leaves blending off and the
        // depth test at GL_LEQUAL, so it is set again here.
        KELVO_REF_CHECKED(gl.Enable(GL_DEPTH_TEST));
        KELVO_REF_CHECKED(gl.Enable(GL_BLEND));
        KELVO_REF_CHECKED(gl.BlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA));
        KELVO_REF_CHECKED(gl.DepthFunc(GL_LESS));
        KELVO_REF_CHECKED(
            gl.DrawArrays(GL_TRIANGLES, 0, static_cast<GLsizei>(data.vertices.size())));
    }

    const SkyBox& sky = loaded.sky_box;
    const glm::vec3 origin{0.0f, 0.0f, 0.0f};
    // Looking from the origin keeps the camera's rotation but drops its position, so the sky box
    // does not shift as the camera moves.
    const glm::mat4 sky_view = scene::Camera::look_at(origin, origin + camera.front, camera.up);
    KELVO_REF_CHECKED(gl.BindVertexArray(sky_.vao.name()));
    KELVO_REF_CHECKED(gl.UseProgram(sky.program.name()));
    const std::array<UniformEntry, 3> uniforms = {{
        {"view", UniformValue::mat4(sky_view)},
        {"projection", UniformValue::mat4(projection)},
        {"skybox", UniformValue::texture_unit(sky.texture)},
    }};
    if (auto set = setup_uniforms(uniforms, sky.program); !set) {
        return kelvo::unexpected(code_text(set.error()));
    }
    KELVO_REF_CHECKED(gl.Enable(GL_DEPTH_TEST));
    // With the default clear depth of 1.0, a sky fragment at exactly 1.0 passes GL_LEQUAL where no
    // node was drawn, but would fail GL_LESS.
    KELVO_REF_CHECKED(gl.DepthFunc(GL_LEQUAL));
    KELVO_REF_CHECKED(gl.Disable(GL_BLEND));
    KELVO_REF_CHECKED(gl.DrawArrays(GL_TRIANGLES, 0, static_cast<GLsizei>(sky.vertices.size())));
    // draw_scene checks once more before and once after releasing its objects.
    for (int i = 0; i < 2; ++i) {
        if (auto checked = check_gl_error(); !checked) {
            return kelvo::unexpected(std::string(gl_error_name(checked.error().code)));
        }
    }

    SDL_GL_SwapWindow(window);
    return {};
}

}  // namespace kelvo::bench
