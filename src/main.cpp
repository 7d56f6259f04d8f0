// kelvo_hex: the entry sequence and the release order.
//
// Everything acquired here is released by its owner in reverse order of
// acquisition when main() returns, on success and on a stop alike; the loop
// state, made last, goes first.
#include <SDL.h>

#include <cstdlib>

#include "app/assets.hpp"
#include "app/context_report.hpp"
#include "app/loop.hpp"
#include "app/sdl.hpp"
#include "base/driver_modules.hpp"
#include "base/stop.hpp"
#include "gl/gl_api.hpp"

namespace {

using namespace kelvo;

constexpr int stopped = EXIT_FAILURE;

// A start-up failure: write its message, then let every owner unwind.
int fail(std::string message) {
    (void)stop(std::move(message));
    return stopped;
}

int run() {
    {
        // Reported, then forgotten: the asset folder comes from a fresh query.
        const auto exe = current_exe();
        if (!exe) return fail(exe.error());
        print_line(executable_line(*exe));
    }

    const auto sdl = SdlLibrary::init();
    if (!sdl) return fail(sdl.error());
    auto video = SdlSubsystem::init(*sdl, SDL_INIT_VIDEO);
    if (!video) return fail(video.error());

    if (auto requested = request_gl_attributes(); !requested) return fail(requested.error());

    SDL_DisplayMode mode{};
    if (SDL_GetCurrentDisplayMode(0, &mode) != 0) return fail(sdl_error());
    print_line(display_mode_line(mode));

    auto window = Window::create("Kelvo Game", SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED,
                                 mode.w, mode.h, SDL_WINDOW_OPENGL | SDL_WINDOW_FULLSCREEN);
    if (!window) return fail(window.error());
    SDL_ShowWindow(window->get());
    const auto context = GlContext::create(window->get());
    if (!context) return fail(context.error());
    load_gl_api(SDL_GL_GetProcAddress);
    pin_gl_driver_modules();
    (void)SDL_SetRelativeMouseMode(SDL_TRUE);

    {
        // A second, short hold on the video subsystem for the report.
        const auto report_hold = SdlSubsystem::init(*sdl, SDL_INIT_VIDEO);
        if (!report_hold) return fail(report_hold.error());
        const char* driver = SDL_GetCurrentVideoDriver();
        const auto report = context_report(SDL_GL_GetAttribute, driver ? driver : "");
        if (!report) return fail(report.error());
        std::fputs(report->c_str(), stdout);
        std::fflush(stdout);
    }

    // A fresh query: the folder follows from where the executable is now.
    const auto exe_again = current_exe();
    if (!exe_again) return fail(exe_again.error());
    const std::string asset_folder = asset_folder_for(*exe_again);

    auto events = SdlSubsystem::init(*sdl, SDL_INIT_EVENTS);
    if (!events) return fail(events.error());
    auto scene = load_scene(asset_folder);
    if (!scene) return stopped;

    LoopState state{std::move(*window), std::move(*scene), std::move(*events), FlyCamera{},
                    MouseDelta{}};
    if (!run_loop(state)) return stopped;
    return EXIT_SUCCESS;
}

}  // namespace

int main() {
    install_out_of_memory_handler();
    return run();
}
