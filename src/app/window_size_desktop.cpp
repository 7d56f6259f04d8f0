// SDL knows both sizes: the window's in screen units, its drawable's in
// pixels (larger on a high-DPI screen where the window asked for it).
#include "app/window_size.hpp"

namespace kelvo {

WindowSize window_size(SDL_Window* window) {
    WindowSize size;
    SDL_GetWindowSize(window, &size.window.width, &size.window.height);
    SDL_GL_GetDrawableSize(window, &size.drawable.width, &size.drawable.height);
    return size;
}

}  // namespace kelvo
