/*
 * Draws one frame and turns any failure into a Stop for the caller. A draw_frame overload sizes
 * the viewport and calls draw_scene, which clears, walks the scene graph through draw_node, adds
 * the sky box last and swaps the window. Vertex arrays and buffers live for a single draw, while
 * depth and blend state stays in the GL context, so both draw functions set what they need each
 * time. The draw_frame overloads differ in when GL errors are read: at the frame's end, or when a
 * GlErrorWatch looks. Either way an error found late has the frame drawn again with its calls
 * checked, to find the one that fails.
 */
#include "app/frame.hpp"

#include <array>
#include <cstdint>
#include <string>

#include "gl/gl_api.hpp"
#include "gl/gl_error_watch.hpp"
#include "gl/gl_util.hpp"
#include "gl/vao.hpp"
#include "gl/vbo.hpp"
#include "scene/camera.hpp"

namespace kelvo {
namespace {

// A GL error code stops the frame, shown in decimal.
kelvo::unexpected<Stop> code_stop(GlError error) {
    // GL_INVALID_OPERATION, 0x0502, becomes the text "1282". The sky box's two closing checks give
    // the error's name instead.
    return kelvo::unexpected(stop(std::to_string(error.code)));
}

// GL takes an offset into the bound buffer in a pointer's place.
const void* byte_offset(std::size_t offset) {
    // NOLINTNEXTLINE(cppcoreguidelines-pro-type-reinterpret-cast,performance-no-int-to-ptr)
    return reinterpret_cast<const void*>(offset);
}

// The values every scene node's uniform list refers to, built once a frame.
struct FrameValues {
    glm::mat4 view;
    glm::mat4 projection;
    glm::vec3 light_pos;
    glm::vec3 view_pos;
};

// The vertex array and buffer of one draw, made for it alone. Declared in
// this order, so that a failure releases the buffer before the vertex array.
struct DrawObjects {
    VAORef vao;
    VBORef vbo;
};

// Steps shared by every draw: a fresh vertex array and buffer, bound, the
// vertices uploaded, the program made current.
template <class V>
kelvo::expected<DrawObjects, Stop> upload_and_use(const std::vector<V>& vertices,
                                                  const Program& program) {
    auto vao = VAORef::create();
    if (!vao) return code_stop(vao.error());
    auto vbo = VBORef::create();
    if (!vbo) return code_stop(vbo.error());
    // The order matters: the attribute pointers a caller sets next are recorded in the vertex
    // array bound here and read from the buffer bound to GL_ARRAY_BUFFER at that moment. Both are
    // still bound on return.
    KELVO_GL_CHECKED(gl.BindVertexArray(vao->name()), code_stop);
    KELVO_GL_CHECKED(gl.BindBuffer(GL_ARRAY_BUFFER, vbo->name()), code_stop);
    // The size is in bytes: 36 vertices of a 12-byte V upload 432. GL copies them, so the vector
    // is not needed by the draw itself.
    KELVO_GL_CHECKED(
        gl.BufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(vertices.size() * sizeof(V)),
                      vertices.data(), GL_STATIC_DRAW),
        code_stop);
    KELVO_GL_CHECKED(gl.UseProgram(program.name()), code_stop);
    return DrawObjects{std::move(*vao), std::move(*vbo)};
}

// Draws one node with objects made for this call. An early return leaves their release to the
// destructor of `objects`; a completed draw releases them by hand at the end.
kelvo::expected<void, Stop> draw_node(const RenderData& data, const glm::mat4& model,
                                      const FrameValues& frame) {
    auto objects = upload_and_use(data.vertices, data.program);
    if (!objects) return kelvo::unexpected(std::move(objects.error()));
    const auto count = static_cast<GLsizei>(data.vertices.size());

    // All locations are looked up before any pointer is set, so a failed lookup stops the draw
    // with the vertex array still untouched.
    std::array<GLint, std::size(VERTEX_ATTRIBUTES)> locations{};
    for (std::size_t i = 0; i < locations.size(); ++i) {
        const auto location = data.program.get_attribute_location(VERTEX_ATTRIBUTES[i].name);
        if (!location) return code_stop(location.error());
        locations[i] = *location;
    }
    for (std::size_t i = 0; i < locations.size(); ++i) {
        // Cast to GLuint, -1 would become 4294967295, an index GL refuses with an error. An
        // attribute the shader compiler dropped as unused also ends up here.
        if (locations[i] == -1) continue;  // the program has no such attribute
        const auto index = static_cast<GLuint>(locations[i]);
        const VertexAttribute& a = VERTEX_ATTRIBUTES[i];
        KELVO_GL_CHECKED(gl.VertexAttribPointer(index, a.components, GL_FLOAT, GL_FALSE,
                                                sizeof(Vertex), byte_offset(a.offset)),
                         code_stop);
        KELVO_GL_CHECKED(gl.EnableVertexAttribArray(index), code_stop);
    }

    {
        const std::array<UniformEntry, 8> uniforms = {{
            {"view", UniformValue::mat4(frame.view)},
            {"matrix", UniformValue::mat4(model)},
            {"projection", UniformValue::mat4(frame.projection)},
            {"object_color", UniformValue::vec3(OBJECT_COLOR)},
            {"light_color", UniformValue::vec3(LIGHT_COLOR)},
            {"light_pos", UniformValue::vec3(frame.light_pos)},
            {"view_pos", UniformValue::vec3(frame.view_pos)},
            {"tex", UniformValue::texture_unit(data.texture)},
        }};
        if (auto set = setup_uniforms(uniforms, data.program); !set) return code_stop(set.error());
        // Set again for every node because the sky box ends each frame with GL_LEQUAL and blending
        // off, and GL keeps that for the next frame. With this blend function a fragment of alpha
        // 0.25 gives a quarter of its own colour plus three quarters of what is already there.
        KELVO_GL_CHECKED(gl.Enable(GL_DEPTH_TEST), code_stop);
        KELVO_GL_CHECKED(gl.Enable(GL_BLEND), code_stop);
        KELVO_GL_CHECKED(gl.BlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA), code_stop);
        KELVO_GL_CHECKED(gl.DepthFunc(GL_LESS), code_stop);
        // Three vertices make a triangle and a remainder is ignored: 8 vertices draw two. An empty
        // list draws nothing and is no error.
        KELVO_GL_CHECKED(gl.DrawArrays(GL_TRIANGLES, 0, count), code_stop);
    }
    // The uniform list is gone; now the buffer, then the vertex array.
    objects->vbo.reset();
    objects->vao.reset();
    return {};
}

kelvo::expected<void, Stop> draw_sky_box(const SkyBox& sky, const FlyCamera& camera,
                                         const glm::mat4& projection) {
    const glm::vec3 origin{0.0f, 0.0f, 0.0f};
    // With the eye at the origin the view only turns, so the sky never comes nearer: cameras at x
    // = 5 and x = 500 with the same front and up get the same matrix.
    const glm::mat4 sky_view = scene::Camera::look_at(origin, origin + camera.front, camera.up);

    auto objects = upload_and_use(sky.vertices, sky.program);
    if (!objects) return kelvo::unexpected(std::move(objects.error()));
    const auto count = static_cast<GLsizei>(sky.vertices.size());
    const auto location = sky.program.get_attribute_location("position");
    if (!location) return code_stop(location.error());
    if (*location != -1) {
        const auto index = static_cast<GLuint>(*location);
        KELVO_GL_CHECKED(
            gl.VertexAttribPointer(index, 3, GL_FLOAT, GL_FALSE, sizeof(SkyVertex), nullptr),
            code_stop);
        KELVO_GL_CHECKED(gl.EnableVertexAttribArray(index), code_stop);
    }
    {
        const std::array<UniformEntry, 3> uniforms = {{
            {"view", UniformValue::mat4(sky_view)},
            {"projection", UniformValue::mat4(projection)},
            {"skybox", UniformValue::texture_unit(sky.texture)},
        }};
        if (auto set = setup_uniforms(uniforms, sky.program); !set) return code_stop(set.error());
        KELVO_GL_CHECKED(gl.Enable(GL_DEPTH_TEST), code_stop);
        // Depth is cleared to 1.0 by default, and GL_LESS would reject a sky fragment lying
        // exactly there. GL_LEQUAL lets it through, while nearer scene pixels, drawn before, still
        // hide it.
        KELVO_GL_CHECKED(gl.DepthFunc(GL_LEQUAL), code_stop);
        KELVO_GL_CHECKED(gl.Disable(GL_BLEND), code_stop);
        KELVO_GL_CHECKED(gl.DrawArrays(GL_TRIANGLES, 0, count), code_stop);
        if (auto checked = check_gl_error(); !checked) {
            return kelvo::unexpected(stop(std::string(gl_error_name(checked.error().code))));
        }
    }
    objects->vbo.reset();
    objects->vao.reset();
    if (auto checked = check_gl_error(); !checked) {
        return kelvo::unexpected(stop(std::string(gl_error_name(checked.error().code))));
    }
    return {};
}

}  // namespace

kelvo::expected<void, Stop> draw_scene(SDL_Window* window, const FlyCamera& camera,
                                       const LoadedScene& loaded, Size size) {
    KELVO_GL_CHECKED(gl.ClearColor(0.0f, 0.0f, 1.0f, 1.0f), code_stop);
    // Depth has to go with the colour, or the last frame's depths would reject parts of this one.
    KELVO_GL_CHECKED(gl.Clear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT), code_stop);

    const scene::Camera view_camera =
        scene::Camera::from_perspective(FIELD_OF_VIEW_Y, aspect_of(size), NEAR_PLANE, FAR_PLANE);

    // A light index outside the list ends the program, but a light node without a transformation
    // is an ordinary Stop, since there is no position to light from.
    const auto& light = scene::checked_at(loaded.scene.nodes, loaded.light_node);
    if (!light.transformation) {
        return kelvo::unexpected(stop("the light node carries no transformation"));
    }
    const FrameValues frame{
        .view = scene::Camera::look_at(camera.position, camera.position + camera.front, camera.up),
        .projection = view_camera.projection(),
        .light_pos = light.transformation->translation,
        .view_pos = view_camera.position,
    };

    scene::DFNodeIterator<RenderData> walk(loaded.scene);
    while (const auto step = walk.next()) {
        // NOLINTNEXTLINE(bugprone-unchecked-optional-access): the loop condition checked it
        const auto& [index, placement] = *step;
        const auto& node = scene::checked_at(loaded.scene.nodes, index);
        // A grouping node draws nothing, yet its placement still counts through the walk: under an
        // unrotated group at (1, 0, 0), a child at (0, 2, 0) is drawn at (1, 2, 0).
        if (!node.data) continue;
        if (auto drawn = draw_node(*node.data, placement.as_matrix4(), frame); !drawn) {
            return drawn;
        }
    }
    if (auto drawn = draw_sky_box(loaded.sky_box, camera, frame.projection); !drawn) return drawn;

    // Reached only if no draw returned a Stop. With deferred checks the swap comes before the
    // errors are read, so a faulty frame may already be on screen.
    SDL_GL_SwapWindow(window);
    return {};
}

// Reads the window size itself and leaves the viewport as it is.
kelvo::expected<void, Stop> draw_scene(SDL_Window* window, const FlyCamera& camera,
                                       const LoadedScene& loaded) {
    return draw_scene(window, camera, loaded, window_size(window).window);
}

kelvo::expected<void, Stop> draw_frame(SDL_Window* window, const FlyCamera& camera,
                                       const LoadedScene& loaded, bool defer,
                                       ViewportTracker& viewport) {
    // Read once, so that a second drawing uses the same sizes. The viewport follows the drawable's
    // pixels and the projection the window's size; 800x600 and 1600x1200 give the same aspect.
    const WindowSize size = window_size(window);
    // Kept for the frame drawn again: its viewport call too is made anew.
    const ViewportTracker before = viewport;
    const auto draw = [&]() -> kelvo::expected<void, Stop> {
        if (auto followed = viewport.follow(size.drawable); !followed) {
            return code_stop(followed.error());
        }
        return draw_scene(window, camera, loaded, size.window);
    };
    // Declared outside the block because the second drawing must wait until `checks` is gone, or
    // its calls would be deferred too.
    GlError found{GL_NO_ERROR};
    {
        DeferredGlChecks checks(defer);
        if (auto drawn = draw(); !drawn) {
            // A stop that is no GL check's: the errors left unchecked must not
            // reach the release checks on the way out.
            if (!checks.finish()) clear_gl_errors();
            return drawn;
        }
        const auto checked = checks.finish();
        if (checked) return {};
        found = checked.error();
    }
    // An error flag left over from the first drawing would be blamed on the first call checked in
    // the second.
    clear_gl_errors();
    viewport = before;
    if (auto drawn = draw(); !drawn) return drawn;
    // The second drawing passed, so no single call can be named; the frame still fails, with the
    // code found first.
    return code_stop(found);
}

// Looks for errors of earlier frames before drawing this one, so an error surfaces in a later call
// than the frame that caused it.
kelvo::expected<void, Stop> draw_frame(SDL_Window* window, const FlyCamera& camera,
                                       const LoadedScene& loaded, GlErrorWatch& watch,
                                       ViewportTracker& viewport) {
    const WindowSize size = window_size(window);
    const auto draw = [&]() -> kelvo::expected<void, Stop> {
        if (auto followed = viewport.follow(size.drawable); !followed) {
            return code_stop(followed.error());
        }
        return draw_scene(window, camera, loaded, size.window);
    };
    const auto looked = watch.look(SDL_GetTicks64());
    if (!looked) {
        // Left by an earlier frame, which is shown already: this one, drawn
        // with every call checked, names the failing call if it fails again.
        clear_gl_errors();
        if (auto drawn = draw(); !drawn) return drawn;
        // Returned even when the checked drawing succeeds: the earlier error is reported, not
        // forgiven.
        return code_stop(looked.error());
    }
    // A held frame counts as success, but nothing is drawn or swapped and the watch is not told of
    // a frame.
    if (*looked == FramePass::hold) return {};
    {
        DeferredGlChecks unchecked(true);
        if (auto drawn = draw(); !drawn) {
            // A stop that is no GL check's: the errors left unchecked must not
            // reach the release checks on the way out.
            if (!unchecked.finish()) clear_gl_errors();
            return drawn;
        }
    }
    // The clock is read again, as drawing took time since the look.
    watch.frame_drawn(SDL_GetTicks64());
    return {};
}

kelvo::expected<void, Stop> draw_frame(SDL_Window* window, const FlyCamera& camera,
                                       const LoadedScene& loaded, bool defer) {
    // Made for this call alone, so no viewport size is remembered from one frame to the next.
    ViewportTracker as_it_is;
    return draw_frame(window, camera, loaded, defer, as_it_is);
}

}  // namespace kelvo
