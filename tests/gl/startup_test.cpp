// start_up against the real driver, in a process of its own: it owns SDL, so
// it cannot share the other GL tests' window. The executable sits in a
// bundle-shaped folder whose Resources/assets is the source tree's.
#include "app/startup.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "base/expected.hpp"
#include "gl/gl_api.hpp"

namespace kelvo {
namespace {

struct AtStage {
    StartupStage stage;
    bool context_current;
    bool video_up;
};

struct Deletion {
    bool context_current;
    bool window_alive;
    bool video_up;
};

std::vector<AtStage> stages;
std::vector<Deletion> deletions;
Uint32 window_id = 0;
GlApi real;

void note_stage(StartupStage stage) {
    stages.push_back(
        {stage, SDL_GL_GetCurrentContext() != nullptr, SDL_WasInit(SDL_INIT_VIDEO) != 0});
}
void note_deletion() {
    deletions.push_back({SDL_GL_GetCurrentContext() != nullptr,
                         SDL_GetWindowFromID(window_id) != nullptr,
                         SDL_WasInit(SDL_INIT_VIDEO) != 0});
}
void APIENTRY noting_delete_textures(GLsizei n, const GLuint* names) {
    note_deletion();
    real.DeleteTextures(n, names);
}
void APIENTRY noting_delete_program(GLuint name) {
    note_deletion();
    real.DeleteProgram(name);
}

// The probe reads its clock at the marks, so they must come once each, in
// order, where its stages meet. What start_up hands over must release the
// scene's GL objects while the context, the window and the video subsystem
// still exist, and the rest down to SDL itself.
TEST(StartUp, MarksItsStagesAndReleasesTheSceneBeforeTheContextAndSdl) {
    std::optional<kelvo::expected<Started, Stop>> started;
    started.emplace(start_up(&note_stage));
    ASSERT_TRUE(*started) << (*started).error().message;

    const std::vector<StartupStage> order = {StartupStage::sdl_starting, StartupStage::gl_ready,
                                             StartupStage::scene_loading,
                                             StartupStage::scene_loaded};
    ASSERT_EQ(stages.size(), order.size());
    for (std::size_t i = 0; i < order.size(); ++i) EXPECT_EQ(stages[i].stage, order[i]) << i;
    EXPECT_FALSE(stages[0].video_up) << "SDL started before the first mark";
    EXPECT_TRUE(stages[1].context_current) << "no current context at the end of its stage";

    window_id = SDL_GetWindowID((*started)->loop.window.get());
    real = gl;
    gl.DeleteTextures = noting_delete_textures;
    gl.DeleteProgram = noting_delete_program;
    started.reset();
    gl = real;

    // The scene's two textures and three programs.
    ASSERT_EQ(deletions.size(), 5u);
    for (std::size_t i = 0; i < deletions.size(); ++i) {
        EXPECT_TRUE(deletions[i].context_current) << "deletion " << i << " without its context";
        EXPECT_TRUE(deletions[i].window_alive) << "deletion " << i << " after the window";
        EXPECT_TRUE(deletions[i].video_up) << "deletion " << i << " after the video subsystem";
    }
    EXPECT_EQ(SDL_WasInit(0), 0u) << "SDL still holds a subsystem";
}

}  // namespace
}  // namespace kelvo
