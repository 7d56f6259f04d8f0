/*
 * Runs the program's passes: each drains the SDL queue into the camera, pads and visibility state,
 * then either waits unseen or steers, draws and waits for the next frame. The shorter drain_events
 * overloads forward to the longest with throwaway objects, so event handling lives in one loop.
 */
#include "app/loop.hpp"

#include "app/frame.hpp"
#include "app/pacing.hpp"
#include "gl/gl_platform.hpp"

namespace kelvo {

EventResult drain_events(FlyCamera& camera, MouseDelta& mouse_delta) {
    Gamepads none;  // without the subsystem: ignores every event
    return drain_events(camera, mouse_delta, none);
}

EventResult drain_events(FlyCamera& camera, MouseDelta& mouse_delta, Gamepads& gamepads) {
    WindowVisibility any(0);  // not looked at
    return drain_events(camera, mouse_delta, gamepads, any);
}

EventResult drain_events(FlyCamera& camera, MouseDelta& mouse_delta, Gamepads& gamepads,
                         WindowVisibility& visibility) {
    SDL_Event event;
    while (SDL_PollEvent(&event) != 0) {
        gamepads.handle_event(event);
        visibility.handle_event(event);
        if (handle_event(event, camera, mouse_delta) == EventResult::quit) return EventResult::quit;
    }
    return EventResult::carry_on;
}

void update_camera(FlyCamera& camera, MouseDelta& mouse_delta, const Gamepads& gamepads) {
    // Summing before the single steer_camera call applies the pitch limit once, to the total: 4
    // units of mouse motion (1 degree) plus a full stick (2 degrees) turn 3 degrees.
    steer_camera(camera, combined(take_keys_and_mouse(camera, mouse_delta), gamepads.steering()));
}

kelvo::expected<void, Stop> run_loop(LoopState& state) {
    // Events only tell of changes, so the starting state must come from the window's flags.
    WindowVisibility visibility(SDL_GetWindowFlags(state.window.get()));
    for (;;) {
        if (drain_events(state.camera, state.mouse_delta, state.gamepads, visibility) ==
            EventResult::quit) {
            return {};
        }
        // Checked after draining, so a quit still ends the loop while the window is unseen.
        if (!visibility.seen()) {
            wait_while_unseen();
            continue;
        }
        update_camera(state.camera, state.mouse_delta, state.gamepads);
        auto drawn =
            defer_frame_gl_checks()
                ? draw_frame(state.window.get(), state.camera, state.scene, state.gl_errors,
                             state.viewport)
                : draw_frame(state.window.get(), state.camera, state.scene, false, state.viewport);
        if (!drawn) return drawn;
        wait_for_next_frame();
    }
}

}  // namespace kelvo
