// The window's size as a frame sees it, and the GL viewport that follows it.
//
// A window has two sizes: its own, in the units the platform measures
// windows in, whose aspect is the picture's, and its GL drawable's in pixels,
// which the viewport covers; on a high-DPI screen they differ. The platform's
// part reads them, in the file its target's settings name
// (KELVO_WINDOW_SIZE_SOURCE).
#pragma once

#include <SDL.h>

#include <optional>

#include "base/expected.hpp"
#include "gl/gl_util.hpp"

namespace kelvo {

struct Size {
    int width = 0;
    int height = 0;
    friend bool operator==(Size, Size) = default;
};

struct WindowSize {
    Size window;    // the window's own units: the projection's aspect
    Size drawable;  // pixels: the viewport
};

// The window's sizes now.
WindowSize window_size(SDL_Window* window);

// width / height, both converted to single-precision floats before dividing.
float aspect_of(Size size);

// The viewport of one GL context, kept covering its window's drawable.
//
// A context starts with its viewport covering the drawable it was first made
// current with, so the first size the tracker is given is taken as that one:
// give it the drawable's size before anything could have changed it (start-up
// does, as soon as the context is made).
class ViewportTracker {
  public:
    // glViewport(0, 0, width, height) when `drawable` differs from the size
    // the viewport has; nothing while it keeps its size.
    kelvo::expected<void, GlError> follow(Size drawable);

    // The size the viewport covers, once known.
    std::optional<Size> size() const { return size_; }

  private:
    std::optional<Size> size_;
};

}  // namespace kelvo
