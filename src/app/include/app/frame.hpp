// Drawing and presenting one frame: the scene pass over the scene tree, then
// the sky box behind it. Every vertex array and buffer lives for one draw.
#pragma once

#include <SDL.h>

#include "app/fly_camera.hpp"
#include "app/window_size.hpp"
#include "base/expected.hpp"
#include "base/stop.hpp"
#include "gl/gl_error_watch.hpp"
#include "world/kelvoscene.hpp"

namespace kelvo {

// Colours every scene object is lit with.
inline constexpr glm::vec3 OBJECT_COLOR{1.0f, 0.5f, 0.31f};
inline constexpr glm::vec3 LIGHT_COLOR{1.0f, 1.0f, 1.0f};
inline constexpr float FIELD_OF_VIEW_Y = 0.7853982f;  // pi / 4
inline constexpr float NEAR_PLANE = 0.1f;
inline constexpr float FAR_PLANE = 1000.0f;

// Any failure stops: its message is written at once and the Stop returned.
// The projection takes the aspect of `size`, the window's; the viewport is
// left as it is (draw_frame keeps it to the window).
kelvo::expected<void, Stop> draw_scene(SDL_Window* window, const FlyCamera& camera,
                                       const LoadedScene& loaded, Size size);
// The same at the window's size now.
kelvo::expected<void, Stop> draw_scene(SDL_Window* window, const FlyCamera& camera,
                                       const LoadedScene& loaded);

// One frame of the loop: the viewport made to cover the window's drawable
// (`viewport`: glViewport only when its size changed), then draw_scene at the
// window's size, so that a frame after a change is the one a window made at
// that size draws. Its GL checks are deferred to the frame's end where
// `defer` (the platform's choice, defer_frame_gl_checks). An error found
// there has the frame drawn once more with every call checked, so the stop
// is the one the failing call's own check makes; should the error not come
// back, the stop shows the code the frame's end found. Either way nothing of
// the failed frame is shown first: a browser presents the canvas only once
// the program waits.
kelvo::expected<void, Stop> draw_frame(SDL_Window* window, const FlyCamera& camera,
                                       const LoadedScene& loaded, bool defer,
                                       ViewportTracker& viewport);
// One frame of a loop whose GL errors `watch` looks for now and then (the
// web's, defer_frame_gl_checks): its calls go unchecked, and before them the
// watch may look at what the frames since its last look left. An error found
// there has this frame drawn with every call checked, so the stop is the one
// the failing call's own check makes where the error comes back; otherwise
// it shows the code found. The frames that made the error have been shown.
kelvo::expected<void, Stop> draw_frame(SDL_Window* window, const FlyCamera& camera,
                                       const LoadedScene& loaded, GlErrorWatch& watch,
                                       ViewportTracker& viewport);
// The same for a window whose size stays as it is (a benchmark's).
kelvo::expected<void, Stop> draw_frame(SDL_Window* window, const FlyCamera& camera,
                                       const LoadedScene& loaded, bool defer);

}  // namespace kelvo
