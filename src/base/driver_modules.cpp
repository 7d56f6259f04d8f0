/*
 * In builds that define KELVO_PIN_GL_MODULES, walks the loaded shared objects and reopens those
 * whose path contains one of a few name fragments, so that a later dlclose leaves them mapped;
 * elsewhere the call does nothing.
 */
#include "base/driver_modules.hpp"

#if defined(KELVO_PIN_GL_MODULES)
#include <dlfcn.h>
#include <link.h>

#include <array>
#include <string_view>
#endif

namespace kelvo {

#if defined(KELVO_PIN_GL_MODULES)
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
    // Zero lets dl_iterate_phdr go on to the next object; another value would end the walk.
    return 0;
}

}  // namespace

void pin_gl_driver_modules() {
    dl_iterate_phdr(pin, nullptr);
}
#else
void pin_gl_driver_modules() {}
#endif

}  // namespace kelvo
