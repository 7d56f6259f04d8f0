// Helpers for tests that run against the real driver.
#pragma once

#include <SDL.h>
#include <gtest/gtest.h>

#include <deque>
#include <utility>

#include "gl/gl_api.hpp"

namespace kelvo::testing {

// The window whose context is current for the whole test run.
SDL_Window* gl_test_window();
SDL_GLContext gl_test_context();
// Where a process has one GL context at most (KELVO_TEST_ONE_GL_CONTEXT), a
// case that made and deleted one of its own has taken the shared one with
// it: this makes the shared window a context anew and makes it current.
void renew_gl_test_context();

// Replaces one entry of the GL table for a scope, restoring it afterwards.
template <class F>
class ScopedGlOverride {
  public:
    ScopedGlOverride(F& slot, F replacement)
        : slot_(slot), saved_(std::exchange(slot, replacement)) {}
    ScopedGlOverride(const ScopedGlOverride&) = delete;
    ScopedGlOverride& operator=(const ScopedGlOverride&) = delete;
    ~ScopedGlOverride() { slot_ = saved_; }
    F original() const { return saved_; }

  private:
    F& slot_;
    F saved_;
};

// glGetError stand-in: counts calls, hands out queued codes first, then asks
// the driver (real_get_error, which the test sets to the saved entry).
inline PFNGLGETERRORPROC real_get_error = nullptr;
inline int get_error_calls = 0;
inline std::deque<GLenum> queued_errors;

inline GLenum APIENTRY queued_get_error() {
    ++get_error_calls;
    if (!queued_errors.empty()) {
        const GLenum code = queued_errors.front();
        queued_errors.pop_front();
        return code;
    }
    return real_get_error();
}

// Drains the GL error flags so that one case cannot leak an error into the next.
inline void clear_gl_errors() {
    while (gl.GetError() != GL_NO_ERROR) {
    }
}

}  // namespace kelvo::testing
