#include "app/loop.hpp"

#include "app/frame.hpp"
#include "app/pacing.hpp"
#include "gl/gl_platform.hpp"

namespace kelvo {

EventResult drain_events(FlyCamera& camera, MouseDelta& mouse_delta) {
    SDL_Event event;
    while (SDL_PollEvent(&event) != 0) {
        if (handle_event(event, camera, mouse_delta) == EventResult::quit) return EventResult::quit;
    }
    return EventResult::carry_on;
}

kelvo::expected<void, Stop> run_loop(LoopState& state) {
    for (;;) {
        if (drain_events(state.camera, state.mouse_delta) == EventResult::quit) return {};
        update_camera(state.camera, state.mouse_delta);
        if (auto drawn = draw_frame(state.window.get(), state.camera, state.scene,
                                    defer_frame_gl_checks(), state.viewport);
            !drawn) {
            return drawn;
        }
        wait_for_next_frame();
    }
}

}  // namespace kelvo
