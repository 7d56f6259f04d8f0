/*
 * Builds the text that describes the display mode and the OpenGL context. Context attributes come
 * through a reader function passed in by the caller, so the report makes no direct call for them.
 * Each attribute is read and checked before any text is put together; the first failure is
 * returned as the error, and no partial report comes out.
 */
#include "app/context_report.hpp"

#include <cstdint>
#include <string>

#include "app/sdl.hpp"

namespace kelvo {

std::string display_mode_line(const SDL_DisplayMode& mode) {
    return "Display mode: DisplayMode { format: " + std::to_string(mode.format) +
           ", w: " + std::to_string(mode.w) + ", h: " + std::to_string(mode.h) +
           ", refresh_rate: " + std::to_string(mode.refresh_rate) + " }";
}

namespace {

kelvo::expected<int, std::string> read_attribute(GlAttributeReader read, SDL_GLattr attribute,
                                                 std::string_view name) {
    int value = 0;
    // The reader follows SDL's convention of 0 for success. The error text is fetched straight
    // away, before another SDL call can replace it.
    if (read(attribute, &value) != 0) {
        return kelvo::unexpected("couldn't get attribute " + std::string(name) + ": " +
                                 sdl_error());
    }
    return value;
}

struct Profile {
    std::string_view label;
    std::string_view name;
};

kelvo::expected<Profile, std::string> profile_of(int mask) {
    // The whole mask must equal one profile bit. Zero, or several bits at once, ends in the error
    // below.
    switch (mask) {
        case SDL_GL_CONTEXT_PROFILE_CORE:
            return Profile{"OpenGL", "core"};
        case SDL_GL_CONTEXT_PROFILE_COMPATIBILITY:
            return Profile{"OpenGL", "compatibility"};
        case SDL_GL_CONTEXT_PROFILE_ES:
            return Profile{"OpenGL ES", "es"};
        default:
            return kelvo::unexpected("unknown SDL_GLProfile value: " + std::to_string(mask));
    }
}

}  // namespace

kelvo::expected<std::string, std::string> context_report(GlAttributeReader read,
                                                         std::string_view video_driver) {
    const auto mask =
        read_attribute(read, SDL_GL_CONTEXT_PROFILE_MASK, "SDL_GL_CONTEXT_PROFILE_MASK");
    if (!mask) return kelvo::unexpected(mask.error());
    // The profile is needed whatever the version, because its label starts every line of the
    // report.
    const auto profile = profile_of(*mask);
    if (!profile) return kelvo::unexpected(profile.error());
    const auto flags = read_attribute(read, SDL_GL_CONTEXT_FLAGS, "SDL_GL_CONTEXT_FLAGS");
    if (!flags) return kelvo::unexpected(flags.error());
    const auto major_value =
        read_attribute(read, SDL_GL_CONTEXT_MAJOR_VERSION, "SDL_GL_CONTEXT_MAJOR_VERSION");
    if (!major_value) return kelvo::unexpected(major_value.error());
    const auto minor_value =
        read_attribute(read, SDL_GL_CONTEXT_MINOR_VERSION, "SDL_GL_CONTEXT_MINOR_VERSION");
    if (!minor_value) return kelvo::unexpected(minor_value.error());
    // The versions are reported as unsigned 8-bit numbers.
    const auto major = static_cast<std::uint8_t>(*major_value);
    // The cast keeps the low 8 bits, so 260 would be reported as 4. std::to_string then promotes
    // the value to int and prints digits, not a character.
    const auto minor = static_cast<std::uint8_t>(*minor_value);

    const std::string label(profile->label);
    std::string report =
        label + " context version: " + std::to_string(major) + "." + std::to_string(minor) + "\n";
    // Each flag brings its own leading space, so a context with none of them leaves the line
    // ending at the colon.
    report += label + " context flags:";
    if ((*flags & SDL_GL_CONTEXT_FORWARD_COMPATIBLE_FLAG) != 0) report += " forward-compatible";
    if ((*flags & SDL_GL_CONTEXT_DEBUG_FLAG) != 0) report += " debug";
    if ((*flags & SDL_GL_CONTEXT_ROBUST_ACCESS_FLAG) != 0) report += " robustness";
    report += '\n';
    // Profiles came with OpenGL 3.2, so 3.1 leaves the line out while 3.2 and 4.0 print it. The
    // same test applies to OpenGL ES contexts.
    if (major > 3 || (major == 3 && minor >= 2)) {
        report += label + " profile mask: " + std::string(profile->name) + "\n";
    }
    report += label + " context renderer: " + std::string(video_driver) + "\n";
    return report;
}

}  // namespace kelvo
