#include "app/startup.hpp"

#include <utility>

#include "app/assets.hpp"
#include "app/context_report.hpp"
#include "base/os.hpp"
#include "gl/gl_api.hpp"

namespace kelvo {
namespace {

void pass(StageMark mark, StartupStage stage) {
    if (mark) mark(stage);
}

// A start-up failure: its message goes out now, the owners unwind on return.
kelvo::unexpected<Stop> fail(std::string message) {
    return kelvo::unexpected(stop(std::move(message)));
}

}  // namespace

kelvo::expected<Started, Stop> start_up(StageMark mark) {
    {
        // Reported, then forgotten: the asset folder comes from a fresh query.
        const auto exe = current_exe();
        if (!exe) return fail(exe.error());
        print_line(executable_line(*exe));
    }
    pass(mark, StartupStage::sdl_starting);
    os::end_of_step();  // the runtime's own start came first, in the same task

    auto sdl = SdlLibrary::init();
    if (!sdl) return fail(sdl.error());
    auto video = SdlSubsystem::init(*sdl, SDL_INIT_VIDEO);
    if (!video) return fail(video.error());
    os::end_of_step();

    if (auto requested = request_gl_attributes(); !requested) return fail(requested.error());

    SDL_DisplayMode mode{};
    if (SDL_GetCurrentDisplayMode(0, &mode) != 0) return fail(sdl_error());
    print_line(display_mode_line(mode));

    auto window = Window::create("Kelvo Game", SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED,
                                 mode.w, mode.h, SDL_WINDOW_OPENGL | SDL_WINDOW_FULLSCREEN);
    if (!window) return fail(window.error());
    SDL_ShowWindow(window->get());
    os::end_of_step();  // making a WebGL context is a long step of its own
    auto context = GlContext::create(window->get());
    if (!context) return fail(context.error());
    // The context's viewport covers the drawable it was made with. Taken now:
    // in a browser the page may resize the canvas while start-up's steps give
    // it turns, before the first frame.
    ViewportTracker viewport;
    (void)viewport.follow(window_size(window->get()).drawable);
    load_gl_api(SDL_GL_GetProcAddress);
    pass(mark, StartupStage::gl_ready);
    os::end_of_step();
    (void)SDL_SetRelativeMouseMode(SDL_TRUE);

    {
        // A second, short hold on the video subsystem for the report.
        const auto report_hold = SdlSubsystem::init(*sdl, SDL_INIT_VIDEO);
        if (!report_hold) return fail(report_hold.error());
        const char* driver = SDL_GetCurrentVideoDriver();
        const auto report = context_report(SDL_GL_GetAttribute, driver ? driver : "");
        if (!report) return fail(report.error());
        print_text(*report);
    }

    // A fresh query: the folder follows from where the executable is now.
    const auto exe_again = current_exe();
    if (!exe_again) return fail(exe_again.error());
    std::string asset_folder = asset_folder_for(*exe_again);

    auto events = SdlSubsystem::init(*sdl, SDL_INIT_EVENTS);
    if (!events) return fail(events.error());
    // After the events, which it would otherwise start itself. A machine
    // without joystick support (no driver, no Gamepad API in the browser)
    // runs as one with no pad plugged in: a pad is one more way to steer,
    // never needed, and nothing stands in for it; what the program does is
    // the same either way, so this is no fallback and no reason to stop.
    auto pads = Gamepads::start(*sdl);
    Gamepads gamepads = pads ? std::move(*pads) : Gamepads{};
    pass(mark, StartupStage::scene_loading);
    os::end_of_step();
    auto scene = load_scene(asset_folder);
    if (!scene) return kelvo::unexpected(std::move(scene.error()));
    pass(mark, StartupStage::scene_loaded);

    return Started{std::move(*sdl), std::move(*video), std::move(*context), std::move(asset_folder),
                   LoopState{std::move(*window), std::move(*scene), std::move(*events), FlyCamera{},
                             MouseDelta{}, std::move(gamepads), viewport}};
}

}  // namespace kelvo
