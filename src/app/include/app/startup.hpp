// The start-up sequence, from the executable line to the loaded scene.
//
// Each step runs only if the one before succeeded. On a failure its message
// is written at once and what was made so far is released in reverse order
// of acquisition; on success everything is handed to the caller in one
// value, whose members release in that same reverse order.
#pragma once

#include <memory>
#include <string>

#include "app/loop.hpp"
#include "app/sdl.hpp"
#include "base/expected.hpp"
#include "base/stop.hpp"

namespace kelvo {

// The boundaries between start-up's stages, in the order they are passed.
enum class StartupStage {
    sdl_starting,   // the executable line is out; SDL starts next
    gl_ready,       // window shown, context current, GL entry points loaded
    scene_loading,  // the event subsystem is up; load_scene starts next
    scene_loaded,   // load_scene has returned the scene
};

// Told of every boundary start-up reaches, at that moment (for timing).
using StageMark = void (*)(StartupStage stage);

// Members release in reverse order of declaration: the loop state (events,
// scene, window) first, then the asset folder, the GL context, the video
// subsystem and, last, SDL.
struct Started {
    std::shared_ptr<const SdlLibrary> sdl;
    SdlSubsystem video;
    GlContext context;
    std::string asset_folder;
    LoopState loop;
};

// Prints the start-up report and loads the scene from the asset folder
// beside the executable's folder. `mark`, when given, is called at each
// stage boundary; without it the sequence is the same.
kelvo::expected<Started, Stop> start_up(StageMark mark = nullptr);

}  // namespace kelvo
