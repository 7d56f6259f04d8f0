// What differs between GL platforms: the context to ask for, and the header
// line a shader source must carry. One file per platform, which CMake picks
// (KELVO_GL_PLATFORM_SOURCE): gl_platform_desktop.cpp for OpenGL 3.3 core.
#pragma once

#include <cstdint>
#include <string>

namespace kelvo {

enum class GlProfile { core, es };

// The context every window of ours asks for, in the window system's terms;
// app/sdl.cpp hands these to SDL in the order of the fields.
struct GlContextRequest {
    GlProfile profile;
    int major_version;
    int minor_version;
    int depth_bits;
    bool double_buffer;
};

GlContextRequest gl_context_request();

// A shader source as this platform's compiler takes it; the assets carry
// "#version 330 core". The desktop passes it on unchanged.
std::string platform_shader_source(std::string source);

// Whether the loop's frames leave their GL calls unchecked and have a
// GlErrorWatch (gl/gl_error_watch.hpp) look at the errors now and then, once
// the GPU has caught up: where each glGetError is a round trip to another
// process that waits for the GPU, as in a browser, and a failed call has no
// effect but its error. The desktop checks every call at once.
bool defer_frame_gl_checks();

// How start-up splits its long work into steps (os::end_of_step between
// them, the browser's turns there).
struct StepPlan {
    // One glGetError after each step's end instead of one after each of its
    // calls, and on an error the step done again with every call checked
    // (gl_step, gl/gl_util.hpp).
    bool defer_gl_checks = false;
    // Rows of the 2D texture's image and of a sky face decoded in one step;
    // 0: an image whole.
    std::uint32_t decode_rows = 0;
    // Rows of a sky face uploaded in one step (glTexSubImage2D into faces
    // made empty first); 0: each face whole with its pixels, a step each.
    std::uint32_t upload_rows = 0;
};

// The desktop checks every call and takes each face whole, as its steps
// give nobody a turn; the browser's main thread is the page's too.
StepPlan startup_step_plan();

}  // namespace kelvo
