// The start-up report lines: the display mode and the GL context's version,
// flags, profile and video driver.
#pragma once

#include <SDL.h>

#include <string>
#include <string_view>

#include "base/expected.hpp"

namespace kelvo {

// "Display mode: DisplayMode { format: F, w: W, h: H, refresh_rate: R }"
std::string display_mode_line(const SDL_DisplayMode& mode);

// Reads one GL attribute as SDL_GL_GetAttribute does: 0 on success.
using GlAttributeReader = int (*)(SDL_GLattr attribute, int* value);

// The report's lines, each ending in a newline, or the failure message.
// Attributes are read in the order profile mask, flags, major, minor; an
// unknown profile mask fails before the flags are read.
kelvo::expected<std::string, std::string> context_report(GlAttributeReader read,
                                                         std::string_view video_driver);

}  // namespace kelvo
