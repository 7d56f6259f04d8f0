// The main loop: drain events, move the fly camera, draw a frame; until the
// user quits.
#pragma once

#include "app/fly_camera.hpp"
#include "app/sdl.hpp"
#include "app/window_size.hpp"
#include "base/expected.hpp"
#include "base/stop.hpp"
#include "world/kelvoscene.hpp"

namespace kelvo {

// Members are destroyed in reverse order of declaration: the event subsystem
// first, then the scene (its GL objects need the window's context current,
// and destroying the window makes no context current), then the window.
struct LoopState {
    Window window;
    LoadedScene scene;
    SdlSubsystem event_subsystem;
    FlyCamera camera;
    MouseDelta mouse_delta;
    ViewportTracker viewport{};  // the window's context's, from the first frame on
};

// Handles every queued event; stops at the first one that quits, leaving the
// rest in the queue.
EventResult drain_events(FlyCamera& camera, MouseDelta& mouse_delta);

// Runs passes until a quit request (success) or a stop in a frame.
kelvo::expected<void, Stop> run_loop(LoopState& state);

}  // namespace kelvo
