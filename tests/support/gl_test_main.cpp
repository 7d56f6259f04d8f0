/*
 * Runs a GL test binary around one hidden window and one context, both shared by the whole run.
 * main registers an environment whose SetUp GoogleTest calls before the first case: it opens SDL,
 * makes the window and context, makes the context current, loads the GL table and checks the
 * renderer. Cases reach the pair through the accessors at the end. A failed step ends the process
 * with status 2 instead of failing a single case.
 */
#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "app/sdl.hpp"
#include "death_test.hpp"
#include "gl/gl_api.hpp"
#include "gl_test.hpp"

namespace kelvo::testing {
namespace {

SDL_Window* window = nullptr;
SDL_GLContext context = nullptr;

[[noreturn]] void fail(const char* what) {
    std::fprintf(stderr, "GL test set-up: %s: %s\n", what, SDL_GetError());
    std::exit(2);
}

// A run meant for one rasterizer (KELVO_GL_RENDERER, e.g. "softpipe" for a
// run with GALLIUM_DRIVER=softpipe) must not pass on another.
void expect_renderer() {
    const char* wanted = std::getenv("KELVO_GL_RENDERER");
    // Unset accepts whichever renderer there is; an empty value does too, since an empty string is
    // found in any text.
    if (!wanted) return;
    const auto* renderer = reinterpret_cast<const char*>(gl.GetString(GL_RENDERER));
    // A null answer becomes empty text, so a non-empty wanted name fails the check below instead
    // of a null pointer being read.
    const std::string_view got = renderer ? renderer : "";
    if (got.find(wanted) == std::string_view::npos) {
        std::fprintf(stderr, "GL test set-up: the renderer is \"%.*s\", not %s\n",
                     static_cast<int>(got.size()), got.data(), wanted);
        std::exit(2);
    }
}

class GlEnvironment : public ::testing::Environment {
  public:
    void SetUp() override {
        if (SDL_Init(SDL_INIT_VIDEO) != 0) fail("SDL_Init");
        // SDL applies GL attributes when it creates the window, so they have to be requested
        // before that.
        if (!request_gl_attributes()) fail("request_gl_attributes");
        // Full-HD, as the program runs on such a screen; hidden, so parallel
        // test binaries on one display do not cover each other.
        window = SDL_CreateWindow("kelvo GL tests", 0, 0, 1920, 1080,
                                  SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
        if (!window) fail("SDL_CreateWindow");
        context = SDL_GL_CreateContext(window);
        if (!context) fail("SDL_GL_CreateContext");
        if (SDL_GL_MakeCurrent(window, context) != 0) fail("SDL_GL_MakeCurrent");
        // Comes after the context is current, because on some platforms the entry addresses depend
        // on it; expect_renderer then calls through the loaded table.
        load_gl_api(SDL_GL_GetProcAddress);
        expect_renderer();
    }
    void TearDown() override {
        SDL_GL_DeleteContext(context);
        SDL_DestroyWindow(window);
        SDL_Quit();
    }
};

}  // namespace

SDL_Window* gl_test_window() {
    return window;
}
SDL_GLContext gl_test_context() {
    return context;
}
// Overwrites the old handle without deleting it, so the previous context must already be gone. The
// window stays, and the GL table is not loaded again.
void renew_gl_test_context() {
    context = SDL_GL_CreateContext(window);
    if (!context) fail("SDL_GL_CreateContext");
    if (SDL_GL_MakeCurrent(window, context) != 0) fail("SDL_GL_MakeCurrent");
}

}  // namespace kelvo::testing

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    kelvo::testing::set_up_death_tests();
    ::testing::AddGlobalTestEnvironment(new kelvo::testing::GlEnvironment);
    // GoogleTest owns the registered environment and deletes it, so main does not.
    return RUN_ALL_TESTS();
}
