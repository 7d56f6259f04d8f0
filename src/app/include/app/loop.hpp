// The main loop: drain events, move the fly camera, draw a frame; until the
// user quits. While nobody can see the window it only waits for events.
#pragma once

#include "app/fly_camera.hpp"
#include "app/gamepad.hpp"
#include "app/sdl.hpp"
#include "app/visibility.hpp"
#include "app/window_size.hpp"
#include "base/expected.hpp"
#include "base/stop.hpp"
#include "gl/gl_error_watch.hpp"
#include "world/kelvoscene.hpp"

namespace kelvo {

// Members are destroyed in reverse order of declaration: the pads and the
// game controller subsystem, which holds the events too, then the event
// subsystem, then the scene (its GL objects need the window's context current,
// and destroying the window makes no context current), then the window.
struct LoopState {
    Window window;
    LoadedScene scene;
    SdlSubsystem event_subsystem;
    FlyCamera camera;
    MouseDelta mouse_delta;
    Gamepads gamepads{};
    ViewportTracker viewport{};  // the window's context's, from its making on
    // Where the frames' GL checks are deferred: the context's fence, released
    // before the scene and the window.
    GlErrorWatch gl_errors{};
};

// Handles every queued event; stops at the first one that quits, leaving the
// rest in the queue.
EventResult drain_events(FlyCamera& camera, MouseDelta& mouse_delta);
// The same, with the pads' plugging in and out handed to `gamepads`.
EventResult drain_events(FlyCamera& camera, MouseDelta& mouse_delta, Gamepads& gamepads);
// The same, with the window events handed to `visibility` too.
EventResult drain_events(FlyCamera& camera, MouseDelta& mouse_delta, Gamepads& gamepads,
                         WindowVisibility& visibility);

// Steers the camera for this pass by every source in one sum: the keys, the
// pending mouse motion (taken) and the open pads.
void update_camera(FlyCamera& camera, MouseDelta& mouse_delta, const Gamepads& gamepads);

// Runs passes until a quit request (success) or a stop in a frame. A pass
// while the window is unseen (visibility.hpp) neither moves the camera nor
// draws: it waits for the next event (pacing.hpp). So the camera moves by
// the same step in every pass that draws, and the first frame after a
// restore shows it where the last one before left it.
kelvo::expected<void, Stop> run_loop(LoopState& state);

}  // namespace kelvo
