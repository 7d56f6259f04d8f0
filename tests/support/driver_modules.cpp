// Keeps the GL driver's shared objects loaded until the process ends.
//
// SDL and libGL unload the driver (dlclose) at shutdown. Under
// LeakSanitizer the driver's own leftovers then show up from "<unknown
// module>" and cannot be suppressed by library name; pinned, they keep their
// names (tests/lsan.supp). Sanitizer builds only: kelvo_pin_gl_driver()
// (tests/support/CMakeLists.txt) links this file into an executable and has
// the linker send its calls of SDL_GL_CreateContext here (--wrap), so the
// program and the tests alike pin the driver as soon as a context exists.
#include <SDL.h>
#include <dlfcn.h>
#include <link.h>

#include <array>
#include <cstddef>
#include <string_view>

namespace {

int pin(dl_phdr_info* info, std::size_t, void*) {
    const std::string_view name = info->dlpi_name ? info->dlpi_name : "";
    static constexpr std::array<std::string_view, 6> driver_parts = {
        "libGL", "_dri.so", "libgallium", "libglapi", "libLLVM", "libEGL",
    };
    for (const std::string_view part : driver_parts) {
        if (name.find(part) != std::string_view::npos) {
            // NOLOAD: only raise an already loaded object to "never unload".
            (void)dlopen(info->dlpi_name, RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
            break;
        }
    }
    return 0;
}

}  // namespace

extern "C" SDL_GLContext __real_SDL_GL_CreateContext(SDL_Window* window);
extern "C" SDL_GLContext __wrap_SDL_GL_CreateContext(SDL_Window* window);

extern "C" SDL_GLContext __wrap_SDL_GL_CreateContext(SDL_Window* window) {
    SDL_GLContext context = __real_SDL_GL_CreateContext(window);
    // The driver is loaded once a context exists.
    if (context) dl_iterate_phdr(pin, nullptr);
    return context;
}
