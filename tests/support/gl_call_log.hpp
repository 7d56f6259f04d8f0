// Every call through the GL table, by its GL name, in the order made: each
// entry wrapped for a scope.
#pragma once

#include <array>
#include <cstddef>
#include <string_view>
#include <vector>

#include "gl/gl_api.hpp"

namespace kelvo::testing {

inline std::vector<std::string_view> gl_calls;

namespace call_log {

enum class Entry : std::size_t {
#define KELVO_ENTRY(type, member, name) member,
    KELVO_GL_FUNCTIONS(KELVO_ENTRY)
#undef KELVO_ENTRY
};

inline constexpr std::array names = {
#define KELVO_NAME(type, member, name) std::string_view(name),
    KELVO_GL_FUNCTIONS(KELVO_NAME)
#undef KELVO_NAME
};

template <Entry E, class F>
struct Logged;
template <Entry E, class R, class... A>
struct Logged<E, R(APIENTRYP)(A...)> {
    static inline R(APIENTRYP next)(A...) = nullptr;
    static R APIENTRY call(A... args) {
        gl_calls.push_back(names[static_cast<std::size_t>(E)]);
        return next(args...);
    }
};

}  // namespace call_log

// Logs every call through the table to gl_calls (emptied first) for the
// scope; the entries as they were at its start are called on.
class LogEveryCall {
  public:
    LogEveryCall() : saved_(gl) {
#define KELVO_WRAP(type, member, name)                                 \
    call_log::Logged<call_log::Entry::member, type>::next = gl.member; \
    gl.member = &call_log::Logged<call_log::Entry::member, type>::call;
        KELVO_GL_FUNCTIONS(KELVO_WRAP)
#undef KELVO_WRAP
        gl_calls.clear();
    }
    LogEveryCall(const LogEveryCall&) = delete;
    LogEveryCall& operator=(const LogEveryCall&) = delete;
    ~LogEveryCall() { gl = saved_; }

  private:
    GlApi saved_;
};

}  // namespace kelvo::testing
