// Whether anyone can see the window: hidden (unmapped, a hidden browser
// tab) or minimized, nothing it draws reaches a screen. Kept from the window
// events the loop drains, by the rules SDL keeps the window's flags with, so
// a test can feed it events without a window.
#pragma once

#include <SDL.h>

namespace kelvo {

class WindowVisibility {
  public:
    // As the window's flags (SDL_GetWindowFlags) have it now.
    explicit WindowVisibility(Uint32 window_flags) noexcept
        : hidden_((window_flags & SDL_WINDOW_HIDDEN) != 0),
          minimized_((window_flags & SDL_WINDOW_MINIMIZED) != 0) {}

    // SHOWN shows and restores; HIDDEN hides; MINIMIZED minimizes; RESTORED
    // and MAXIMIZED restore. Every other event leaves it as it is.
    void handle_event(const SDL_Event& event) noexcept;

    bool seen() const noexcept { return !hidden_ && !minimized_; }

  private:
    bool hidden_;
    bool minimized_;
};

}  // namespace kelvo
