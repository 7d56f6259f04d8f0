// WebGL 2, reached as OpenGL ES 3.0 through emscripten's EGL: a core
// profile request fails there.
#include <string_view>

#include "gl/gl_platform.hpp"

namespace kelvo {

GlContextRequest gl_context_request() {
    return {.profile = GlProfile::es,
            .major_version = 3,
            .minor_version = 0,
            .depth_bits = 24,
            .double_buffer = true};
}

// The assets are GLSL 3.30 core and differ from GLSL ES 3.00 only in their
// version line and in the default float precision that ES fragment shaders
// must declare (highp, as on the desktop; vertex shaders accept it too).
// "#line 2" keeps the compiler's line numbers those of the file.
std::string platform_shader_source(std::string source) {
    constexpr std::string_view desktop = "#version 330 core";
    const std::string_view text = source;
    if (!text.starts_with(desktop)) return source;
    const std::string_view rest = text.substr(desktop.size());
    if (!rest.starts_with('\n') && !rest.starts_with("\r\n")) return source;
    const std::string_view body = rest.substr(rest.find('\n') + 1);
    std::string es = "#version 300 es\nprecision highp float;\n#line 2\n";
    es += body;
    return es;
}

// Every glGetError waits for the GPU process to run every call before it;
// WebGL validates every call and a failed one does nothing but set its error.
bool defer_frame_gl_checks() {
    return true;
}

// Each glGetError waits for the GPU process, and decoding a 1024-row sky
// face took 8 to 12 ms at full speed: steps of a few milliseconds
// (docs/performance.md). Each face is uploaded whole (about 1 to 5 ms once
// unchecked): in bands into faces made empty first, Firefox warns of each
// face's lazy clearing, and Chromium's GPU process held the first bands up
// for as long.
StepPlan startup_step_plan() {
    return {.defer_gl_checks = true, .decode_rows = 256, .upload_rows = 0};
}

}  // namespace kelvo
