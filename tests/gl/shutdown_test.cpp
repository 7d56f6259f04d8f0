// Shutdown against the real driver: on this platform destroying a window
// whose context is current leaves no context current, so the loop state
// releases the scene before the window, and every GL deletion at shutdown
// runs with the context current (their release checks would end the process
// on a GL error).
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "app/loop.hpp"
#include "base/address_sanitizer.hpp"
#include "gl_test.hpp"

#if defined(KELVO_ADDRESS_SANITIZER)
// From the sanitizer runtime's allocator interface, whose header GCC 12 does
// not ship: whether p is a block the allocator handed out and has not freed.
extern "C" int __sanitizer_get_ownership(const volatile void* p);
#endif

namespace kelvo {
namespace {

// The scene's lists whose storage must be handed back as their node is
// released: the root's children, the map's and the light cube's vertices.
constexpr std::size_t list_count = 3;
std::array<const void*, list_count> lists{};

// Only AddressSanitizer's allocator can tell whether a block is still
// allocated, so only the sanitizer build checks when the lists go. (Poisoning
// cannot tell: libc++ poisons a vector's unused capacity too.)
#if defined(KELVO_ADDRESS_SANITIZER)
constexpr bool sees_frees = true;
bool freed(const void* storage) {
    return __sanitizer_get_ownership(storage) == 0;
}
#else
constexpr bool sees_frees = false;
bool freed(const void*) {
    return false;
}
#endif

struct Deletion {
    std::string what;
    GLuint name;
    bool context_current;
    bool window_alive;
    std::array<bool, list_count> lists_freed;
};

std::vector<Deletion>* deletions = nullptr;
SDL_GLContext expected_context = nullptr;
Uint32 window_id = 0;
GlApi real;

void note(const char* what, GLuint name) {
    std::array<bool, list_count> lists_freed{};
    for (std::size_t i = 0; i < list_count; ++i) lists_freed[i] = freed(lists[i]);
    deletions->push_back({what, name, SDL_GL_GetCurrentContext() == expected_context,
                          SDL_GetWindowFromID(window_id) != nullptr, lists_freed});
}
void APIENTRY noting_delete_textures(GLsizei n, const GLuint* names) {
    note("texture", names[0]);
    real.DeleteTextures(n, names);
}
void APIENTRY noting_delete_program(GLuint name) {
    note("program", name);
    real.DeleteProgram(name);
}

// Makes the shared test context current again whatever a case did; where
// a process has one context only, the cases' own took it along.
class Shutdown : public ::testing::Test {
  protected:
    void TearDown() override {
        if (KELVO_TEST_ONE_GL_CONTEXT) {
            testing::renew_gl_test_context();
        } else {
            ASSERT_EQ(SDL_GL_MakeCurrent(testing::gl_test_window(), testing::gl_test_context()), 0)
                << SDL_GetError();
        }
    }
};

TEST_F(Shutdown, DestroyingTheWindowLeavesNoContextCurrent) {
    SDL_Window* window =
        SDL_CreateWindow("probe", 0, 0, 64, 64, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
    ASSERT_NE(window, nullptr) << SDL_GetError();
    SDL_GLContext context = SDL_GL_CreateContext(window);
    ASSERT_NE(context, nullptr) << SDL_GetError();
    ASSERT_EQ(SDL_GL_MakeCurrent(window, context), 0);
    ASSERT_EQ(SDL_GL_GetCurrentContext(), context);
    SDL_DestroyWindow(window);
    EXPECT_EQ(SDL_GL_GetCurrentContext(), nullptr);
    SDL_GL_DeleteContext(context);
}

TEST_F(Shutdown, TheLoopStateReleasesEveryGlObjectWithTheContextCurrent) {
    auto window =
        Window::create("Kelvo Game", 0, 0, 320, 200, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
    ASSERT_TRUE(window) << window.error();
    const auto context = GlContext::create(window->get());
    ASSERT_TRUE(context) << context.error();
    expected_context = context->get();
    window_id = SDL_GetWindowID(window->get());

    std::vector<Deletion> seen;
    GLuint cube_map = 0, texture = 0, sky = 0, map = 0, light = 0;
    {
        ::testing::internal::CaptureStdout();
        auto scene = load_scene(KELVO_ASSET_DIR);
        ::testing::internal::GetCapturedStdout();
        ASSERT_TRUE(scene);
        cube_map = scene->sky_box.texture.name();
        sky = scene->sky_box.program.name();
        texture = scene->scene.nodes[1].data->texture.name();
        map = scene->scene.nodes[1].data->program.name();
        light = scene->scene.nodes[2].data->program.name();
        lists = {scene->scene.nodes[0].children.data(), scene->scene.nodes[1].data->vertices.data(),
                 scene->scene.nodes[2].data->vertices.data()};
        // No library holder of its own: its SDL_Quit would end the shared test window too.
        auto events = SdlSubsystem::init(nullptr, SDL_INIT_EVENTS);
        ASSERT_TRUE(events);
        LoopState state{std::move(*window), std::move(*scene), std::move(*events), FlyCamera{},
                        MouseDelta{}};

        real = gl;
        deletions = &seen;
        gl.DeleteTextures = noting_delete_textures;
        gl.DeleteProgram = noting_delete_program;
    }  // the loop state goes here: events, scene, window
    gl = real;

    // Each node hands back its child list and its vertices before its texture
    // and program go: the root's children and the map's vertices before the
    // map's program, the light cube's vertices before the shared texture.
    struct Expected {
        const char* what;
        GLuint name;
        std::array<bool, list_count> lists_freed;
    };
    const std::vector<Expected> expected = {
        {"texture", cube_map, {false, false, false}}, {"program", sky, {false, false, false}},
        {"program", map, {true, true, false}},        {"texture", texture, {true, true, true}},
        {"program", light, {true, true, true}},
    };
    ASSERT_EQ(seen.size(), expected.size());
    for (std::size_t i = 0; i < seen.size(); ++i) {
        EXPECT_EQ(seen[i].what, expected[i].what) << i;
        EXPECT_EQ(seen[i].name, expected[i].name) << i;
        EXPECT_TRUE(seen[i].context_current) << "deletion " << i << " without its context";
        EXPECT_TRUE(seen[i].window_alive) << "deletion " << i << " after the window";
        if (sees_frees) {
            EXPECT_EQ(seen[i].lists_freed, expected[i].lists_freed) << "deletion " << i;
        }
    }
    // The window is gone now, and with it the current context.
    EXPECT_EQ(SDL_GetWindowFromID(window_id), nullptr);
    EXPECT_EQ(SDL_GL_GetCurrentContext(), nullptr);
}

}  // namespace
}  // namespace kelvo
