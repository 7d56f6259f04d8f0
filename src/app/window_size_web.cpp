// In a browser the page sizes the canvas (packaging/web/canvas-size.js): its CSS
// box is the window, in CSS pixels, and its drawing buffer the drawable, in
// device pixels. SDL's window keeps the screen's size it was made with and
// hears of no change, so the canvas is asked directly.
#include <emscripten/html5.h>

#include <cmath>

#include "app/window_size.hpp"

namespace kelvo {

namespace {
constexpr const char* canvas = "#canvas";  // the element SDL draws into
}

WindowSize window_size(SDL_Window*) {
    double css_width = 0.0;
    double css_height = 0.0;
    emscripten_get_element_css_size(canvas, &css_width, &css_height);
    WindowSize size;
    size.window = {static_cast<int>(std::lround(css_width)),
                   static_cast<int>(std::lround(css_height))};
    emscripten_get_canvas_element_size(canvas, &size.drawable.width, &size.drawable.height);
    return size;
}

}  // namespace kelvo
