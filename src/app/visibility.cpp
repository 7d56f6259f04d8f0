/*
 * Folds SDL window events into two separate flags, hidden and minimized; other event types change
 * nothing.
 */
#include "app/visibility.hpp"

namespace kelvo {

void WindowVisibility::handle_event(const SDL_Event& event) noexcept {
    if (event.type != SDL_WINDOWEVENT) return;
    switch (event.window.event) {
        case SDL_WINDOWEVENT_SHOWN:
            // SDL clears the window's minimized flag with it too.
            hidden_ = false;
            minimized_ = false;
            break;
        case SDL_WINDOWEVENT_HIDDEN:
            // minimized_ stays as it is: a window minimized and then hidden has both flags set
            // until SHOWN clears both.
            hidden_ = true;
            break;
        case SDL_WINDOWEVENT_MINIMIZED:
            minimized_ = true;
            break;
        case SDL_WINDOWEVENT_RESTORED:
        case SDL_WINDOWEVENT_MAXIMIZED:
            minimized_ = false;
            break;
        default:
            break;
    }
}

}  // namespace kelvo
