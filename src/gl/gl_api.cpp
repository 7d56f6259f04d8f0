#include "gl/gl_api.hpp"

#include "base/stop.hpp"

namespace kelvo {

GlApi gl;  // NOLINT(cppcoreguidelines-avoid-non-const-global-variables): see gl_api.hpp

namespace detail {
void gl_function_not_loaded() {
    fatal("gl function was not loaded");
}
}  // namespace detail

int load_gl_api(GlGetProcAddress get_proc_address) {
    int missing = 0;
#define KELVO_GL_LOAD(type, member, name)           \
    if (void* p = get_proc_address(name)) {         \
        gl.member = reinterpret_cast<type>(p);      \
    } else {                                        \
        gl.member = &detail::NotLoaded<type>::call; \
        ++missing;                                  \
    }
    // A looked-up address becomes the entry's function type: a cast only
    // reinterpret_cast can make.
    KELVO_GL_FUNCTIONS(KELVO_GL_LOAD)  // NOLINT(cppcoreguidelines-pro-type-reinterpret-cast)
#undef KELVO_GL_LOAD
    return missing;
}

}  // namespace kelvo
