/*
 * Checks how a window's visibility is worked out from SDL's window flags and then kept up to date
 * by events, with seen() asked for the result. Hidden and minimized are treated as two separate
 * conditions, and either one is enough to make the window unseen. Most tests call the tracker
 * directly and need no SDL start-up. The last one sends events through SDL's real queue, so that
 * drain_events has to pass them on.
 */
#include "app/visibility.hpp"

#include <SDL.h>
#include <gtest/gtest.h>

#include <cstring>
#include <initializer_list>
#include <utility>
#include <vector>

#include "app/fly_camera.hpp"
#include "app/gamepad.hpp"
#include "app/loop.hpp"

namespace kelvo {
namespace {

// The whole union is zeroed first, so fields that no test sets, such as the window id, are 0
// rather than stack leftovers.
SDL_Event window_event(Uint8 kind) {
    SDL_Event event;
    std::memset(&event, 0, sizeof event);
    event.type = SDL_WINDOWEVENT;
    event.window.event = kind;
    return event;
}

TEST(WindowVisibilityTest, StartsAsTheWindowsFlags) {
    // Flags of 0 count as seen: HIDDEN or MINIMIZED makes a window unseen, a missing SHOWN does
    // not.
    const std::pair<Uint32, bool> cases[] = {
        {SDL_WINDOW_SHOWN | SDL_WINDOW_FULLSCREEN | SDL_WINDOW_OPENGL, true},
        {0, true},
        {SDL_WINDOW_HIDDEN, false},
        {SDL_WINDOW_SHOWN | SDL_WINDOW_MINIMIZED, false},
        {SDL_WINDOW_HIDDEN | SDL_WINDOW_MINIMIZED, false},
        {SDL_WINDOW_SHOWN | SDL_WINDOW_MAXIMIZED | SDL_WINDOW_INPUT_FOCUS, true},
    };
    for (const auto& [flags, seen] : cases) {
        SCOPED_TRACE(flags);
        EXPECT_EQ(WindowVisibility(flags).seen(), seen);
    }
}

// What each platform's SDL sends, in order, and whether the window is seen
// after each event.
TEST(WindowVisibilityTest, FollowsTheWindowEvents) {
    struct Step {
        Uint8 event;
        bool seen;
    };
    struct Case {
        const char* name;
        Uint32 flags;
        std::vector<Step> steps;
    };
    // The order within a case matters, since each expectation rests on all the events before it.
    // In the X11 case HIDDEN and MINIMIZED both apply, so RESTORED lifts just one of them and the
    // window stays unseen until SHOWN. In the Windows case HIDDEN never came, so RESTORED is
    // enough.
    const Case cases[] = {
        {"X11: iconified by the window manager (unmapped), then mapped again",
         SDL_WINDOW_SHOWN,
         {{SDL_WINDOWEVENT_FOCUS_LOST, true},
          {SDL_WINDOWEVENT_HIDDEN, false},
          {SDL_WINDOWEVENT_MINIMIZED, false},
          {SDL_WINDOWEVENT_EXPOSED, false},
          {SDL_WINDOWEVENT_RESTORED, false},  // still unmapped
          {SDL_WINDOWEVENT_SHOWN, true},
          {SDL_WINDOWEVENT_EXPOSED, true},
          {SDL_WINDOWEVENT_FOCUS_GAINED, true}}},
        {"Windows: minimized and restored (WM_SIZE)",
         SDL_WINDOW_SHOWN,
         {{SDL_WINDOWEVENT_MINIMIZED, false},
          {SDL_WINDOWEVENT_FOCUS_LOST, false},
          {SDL_WINDOWEVENT_RESTORED, true},
          {SDL_WINDOWEVENT_EXPOSED, true}}},
        {"a browser tab hidden and shown",
         SDL_WINDOW_SHOWN,
         {{SDL_WINDOWEVENT_HIDDEN, false}, {SDL_WINDOWEVENT_SHOWN, true}}},
        {"shown again while minimized: SDL clears the minimized flag",
         SDL_WINDOW_SHOWN,
         {{SDL_WINDOWEVENT_MINIMIZED, false},
          {SDL_WINDOWEVENT_HIDDEN, false},
          {SDL_WINDOWEVENT_SHOWN, true}}},
        {"restored from the minimized to the maximized state",
         SDL_WINDOW_SHOWN | SDL_WINDOW_MINIMIZED,
         {{SDL_WINDOWEVENT_MAXIMIZED, true}, {SDL_WINDOWEVENT_MINIMIZED, false}}},
        {"events that change no visibility",
         SDL_WINDOW_SHOWN,
         {{SDL_WINDOWEVENT_EXPOSED, true},
          {SDL_WINDOWEVENT_MOVED, true},
          {SDL_WINDOWEVENT_RESIZED, true},
          {SDL_WINDOWEVENT_SIZE_CHANGED, true},
          {SDL_WINDOWEVENT_FOCUS_LOST, true},
          {SDL_WINDOWEVENT_LEAVE, true},
          {SDL_WINDOWEVENT_CLOSE, true}}},
        {"a hidden window stays hidden until shown",
         SDL_WINDOW_HIDDEN,
         {{SDL_WINDOWEVENT_EXPOSED, false},
          {SDL_WINDOWEVENT_RESTORED, false},
          {SDL_WINDOWEVENT_FOCUS_GAINED, false},
          {SDL_WINDOWEVENT_SHOWN, true}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // One object lives through all the steps of a case and is rebuilt for the next, so no
        // state leaks between cases.
        WindowVisibility visibility(c.flags);
        for (std::size_t i = 0; i < c.steps.size(); ++i) {
            // The cast makes the event print as a number; a Uint8 would be streamed as a
            // character.
            SCOPED_TRACE(::testing::Message() << "event " << i + 1 << ", SDL_WINDOWEVENT "
                                              << static_cast<int>(c.steps[i].event));
            visibility.handle_event(window_event(c.steps[i].event));
            EXPECT_EQ(visibility.seen(), c.steps[i].seen);
        }
    }
}

// Only window events count: another event whose bytes at the same place
// happen to read as HIDDEN or MINIMIZED changes nothing.
TEST(WindowVisibilityTest, OtherEventsChangeNothing) {
    for (const Uint32 type : {Uint32{SDL_KEYDOWN}, Uint32{SDL_USEREVENT}, Uint32{SDL_QUIT},
                              Uint32{SDL_MOUSEMOTION}, Uint32{SDL_CONTROLLERDEVICEADDED}}) {
        SCOPED_TRACE(type);
        for (const Uint8 kind : {Uint8{SDL_WINDOWEVENT_HIDDEN}, Uint8{SDL_WINDOWEVENT_MINIMIZED}}) {
            SDL_Event event = window_event(kind);
            // Replacing the type after the event is built leaves the HIDDEN or MINIMIZED byte in
            // place, so a handler that read it without checking the type first would fail here.
            event.type = type;
            // Starts out seen, so that a wrongly accepted event shows as a change.
            WindowVisibility visibility(SDL_WINDOW_SHOWN);
            visibility.handle_event(event);
            EXPECT_TRUE(visibility.seen());
        }
    }
}

// The loop's drain hands every window event to the visibility, beside the
// camera's events; only the event subsystem is needed.
TEST(WindowVisibilityTest, DrainingTheQueueFollowsIt) {
    ASSERT_EQ(SDL_Init(SDL_INIT_EVENTS), 0) << SDL_GetError();
    // Drops whatever start-up queued, so the drains below meet just the events pushed here.
    SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
    const auto push = [](SDL_Event event) {
        ASSERT_EQ(SDL_PushEvent(&event), 1) << SDL_GetError();
    };
    SDL_Event w;
    std::memset(&w, 0, sizeof w);
    w.type = SDL_KEYDOWN;
    w.key.state = SDL_PRESSED;
    w.key.keysym.scancode = SDL_SCANCODE_W;

    FlyCamera camera;
    MouseDelta delta;
    Gamepads none;
    WindowVisibility visibility(SDL_WINDOW_SHOWN);
    push(window_event(SDL_WINDOWEVENT_HIDDEN));
    push(window_event(SDL_WINDOWEVENT_MINIMIZED));
    // The key goes in last: the drain must carry on past both window events to reach it.
    push(w);
    EXPECT_EQ(drain_events(camera, delta, none, visibility), EventResult::carry_on);
    EXPECT_FALSE(visibility.seen());
    EXPECT_TRUE(camera.moving_forward);

    // Both conditions still hold from the first drain, so both events are needed, and the same
    // visibility object must be passed again.
    push(window_event(SDL_WINDOWEVENT_RESTORED));
    push(window_event(SDL_WINDOWEVENT_SHOWN));
    EXPECT_EQ(drain_events(camera, delta, none, visibility), EventResult::carry_on);
    EXPECT_TRUE(visibility.seen());
    SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
    SDL_Quit();
}

}  // namespace
}  // namespace kelvo
