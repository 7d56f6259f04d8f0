// Owners of the SDL library, its subsystems, the window and the GL context.
//
// Each releases what it holds exactly once, when it goes out of scope. The
// library itself is counted: SDL_Quit runs when its last holder (the entry
// function or a subsystem) lets go.
#pragma once

#include <SDL.h>

#include <memory>
#include <string>

#include "base/expected.hpp"

namespace kelvo {

// The text of SDL's last error.
std::string sdl_error();

// Requests the GL context every window of ours gets (gl_context_request:
// on the desktop 3.3 core profile, a 24-bit depth buffer, double buffering),
// set in that order and nothing else.
// On failure: "couldn't set attribute <name>: <SDL error>".
kelvo::expected<void, std::string> request_gl_attributes();

class SdlLibrary {
  public:
    // SDL_Init(0): the library without any subsystem.
    static kelvo::expected<std::shared_ptr<const SdlLibrary>, std::string> init();
    SdlLibrary(const SdlLibrary&) = delete;
    SdlLibrary& operator=(const SdlLibrary&) = delete;
    ~SdlLibrary();

  private:
    SdlLibrary() = default;
};

// One hold on an SDL subsystem (SDL counts holds per subsystem).
class SdlSubsystem {
  public:
    static kelvo::expected<SdlSubsystem, std::string> init(
        std::shared_ptr<const SdlLibrary> library, Uint32 flags);
    SdlSubsystem(SdlSubsystem&& other) noexcept;
    SdlSubsystem& operator=(SdlSubsystem&&) = delete;
    SdlSubsystem(const SdlSubsystem&) = delete;
    SdlSubsystem& operator=(const SdlSubsystem&) = delete;
    ~SdlSubsystem();

  private:
    SdlSubsystem(std::shared_ptr<const SdlLibrary> library, Uint32 flags) noexcept
        : library_(std::move(library)), flags_(flags) {}
    std::shared_ptr<const SdlLibrary> library_;
    Uint32 flags_;
};

class Window {
  public:
    static kelvo::expected<Window, std::string> create(const char* title, int x, int y, int w,
                                                       int h, Uint32 flags);
    Window(Window&& other) noexcept;
    Window& operator=(Window&&) = delete;
    Window(const Window&) = delete;
    Window& operator=(const Window&) = delete;
    ~Window();

    SDL_Window* get() const noexcept { return window_; }

  private:
    explicit Window(SDL_Window* window) noexcept : window_(window) {}
    SDL_Window* window_;
};

class GlContext {
  public:
    // SDL_GL_CreateContext, then SDL_GL_MakeCurrent.
    static kelvo::expected<GlContext, std::string> create(SDL_Window* window);
    GlContext(GlContext&& other) noexcept;
    GlContext& operator=(GlContext&&) = delete;
    GlContext(const GlContext&) = delete;
    GlContext& operator=(const GlContext&) = delete;
    ~GlContext();

    SDL_GLContext get() const noexcept { return context_; }

  private:
    explicit GlContext(SDL_GLContext context) noexcept : context_(context) {}
    SDL_GLContext context_;
};

}  // namespace kelvo
