// OpenGL 3.3 core, the assets' own dialect.
#include "gl/gl_platform.hpp"

namespace kelvo {

GlContextRequest gl_context_request() {
    return {.profile = GlProfile::core,
            .major_version = 3,
            .minor_version = 3,
            .depth_bits = 24,
            .double_buffer = true};
}

// The web build rewrites the version line here; the assets' "#version 330 core" already suits the
// context requested above.
std::string platform_shader_source(std::string source) {
    return source;
}

bool defer_frame_gl_checks() {
    return false;
}

// Empty braces leave each field at StepPlan's own default.
StepPlan startup_step_plan() {
    return {};
}

}  // namespace kelvo
