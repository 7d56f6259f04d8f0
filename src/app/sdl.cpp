/*
 * Wraps SDL's C calls in owners: a factory makes the call and returns the owner or SDL's error
 * text, and the destructor undoes it. A moved-from owner holds null or zero flags, which its
 * destructor skips, while the library is shared by pointer instead. The GL attributes must be
 * requested before the window is created, because SDL reads them then.
 */
#include "app/sdl.hpp"

#include <array>
#include <utility>

#include "gl/gl_platform.hpp"

namespace kelvo {

std::string sdl_error() {
    // Copied into a string at once, since SDL reuses its buffer for later errors.
    return SDL_GetError();
}

namespace {

struct GlAttribute {
    SDL_GLattr attribute;
    int value;
    const char* name;
};

// In this order, and nothing else.
std::array<GlAttribute, 5> gl_attributes(const GlContextRequest& request) {
    const int profile = request.profile == GlProfile::core ? SDL_GL_CONTEXT_PROFILE_CORE
                                                           : SDL_GL_CONTEXT_PROFILE_ES;
    return {{
        {SDL_GL_CONTEXT_PROFILE_MASK, profile, "SDL_GL_CONTEXT_PROFILE_MASK"},
        {SDL_GL_CONTEXT_MAJOR_VERSION, request.major_version, "SDL_GL_CONTEXT_MAJOR_VERSION"},
        {SDL_GL_CONTEXT_MINOR_VERSION, request.minor_version, "SDL_GL_CONTEXT_MINOR_VERSION"},
        {SDL_GL_DEPTH_SIZE, request.depth_bits, "SDL_GL_DEPTH_SIZE"},
        {SDL_GL_DOUBLEBUFFER, request.double_buffer ? 1 : 0, "SDL_GL_DOUBLEBUFFER"},
    }};
}

}  // namespace

kelvo::expected<void, std::string> request_gl_attributes() {
    for (const GlAttribute& a : gl_attributes(gl_context_request())) {
        // The first refusal ends the loop; attributes set before it stay set.
        if (SDL_GL_SetAttribute(a.attribute, a.value) != 0) {
            return kelvo::unexpected(std::string("couldn't set attribute ") + a.name + ": " +
                                     sdl_error());
        }
    }
    return {};
}

kelvo::expected<std::shared_ptr<const SdlLibrary>, std::string> SdlLibrary::init() {
    if (SDL_Init(0) != 0) return kelvo::unexpected(sdl_error());
    // The constructor is private, so make_shared could not call it.
    return std::shared_ptr<const SdlLibrary>(new SdlLibrary());
}

SdlLibrary::~SdlLibrary() {
    SDL_Quit();
}

kelvo::expected<SdlSubsystem, std::string> SdlSubsystem::init(
    std::shared_ptr<const SdlLibrary> library, Uint32 flags) {
    if (SDL_InitSubSystem(flags) != 0) return kelvo::unexpected(sdl_error());
    return SdlSubsystem(std::move(library), flags);
}

SdlSubsystem::SdlSubsystem(SdlSubsystem&& other) noexcept
    : library_(std::move(other.library_)), flags_(std::exchange(other.flags_, 0)) {}

SdlSubsystem::~SdlSubsystem() {
    // Zero marks a moved-from hold, whose count now belongs to the new owner. With video held
    // twice, as during start-up's report, the first release takes the count from 2 to 1 and video
    // keeps running.
    if (flags_ != 0) SDL_QuitSubSystem(flags_);
    // library_ goes after this body: the subsystem quits before the library.
}

kelvo::expected<Window, std::string> Window::create(const char* title, int x, int y, int w, int h,
                                                    Uint32 flags) {
    SDL_Window* window = SDL_CreateWindow(title, x, y, w, h, flags);
    if (!window) return kelvo::unexpected(sdl_error());
    return Window(window);
}

Window::Window(Window&& other) noexcept : window_(std::exchange(other.window_, nullptr)) {}

Window::~Window() {
    if (window_) SDL_DestroyWindow(window_);
}

kelvo::expected<GlContext, std::string> GlContext::create(SDL_Window* window) {
    SDL_GLContext context = SDL_GL_CreateContext(window);
    if (!context) return kelvo::unexpected(sdl_error());
    // Owned before it is made current, so a failure below deletes the context. The error text is
    // copied before that deletion runs.
    GlContext owner(context);
    if (SDL_GL_MakeCurrent(window, context) != 0) return kelvo::unexpected(sdl_error());
    return owner;
}

GlContext::GlContext(GlContext&& other) noexcept
    : context_(std::exchange(other.context_, nullptr)) {}

GlContext::~GlContext() {
    if (context_) SDL_GL_DeleteContext(context_);
}

}  // namespace kelvo
