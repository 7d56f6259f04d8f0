// GL error checks, error names, and setting a program's uniforms from a list.
#pragma once

#include <GL/glcorearb.h>

#include <cstdint>
#include <glm/glm.hpp>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>

#include "base/expected.hpp"
#include "base/os.hpp"

namespace kelvo {

class TextureRef;
class Program;

// A GL error code exactly as glGetError returned it; never GL_NO_ERROR.
struct GlError {
    GLenum code;
    friend bool operator==(GlError, GlError) = default;
};

// One glGetError: success when it gave GL_NO_ERROR, else the code. Inside a
// deferring DeferredGlChecks scope: success, and no call.
kelvo::expected<void, GlError> check_gl_error();

// A scope whose checks, if `defer`, do not ask the driver: the errors of the
// calls inside stay in the context's error state until finish() reads it
// with one glGetError. Not deferring, it changes nothing and finish() makes
// no call. One scope at a time.
class DeferredGlChecks {
  public:
    explicit DeferredGlChecks(bool defer);
    DeferredGlChecks(const DeferredGlChecks&) = delete;
    DeferredGlChecks& operator=(const DeferredGlChecks&) = delete;
    ~DeferredGlChecks();

    // Ends the deferral: success, or the code of the error the scope's calls
    // left first.
    kelvo::expected<void, GlError> finish();

  private:
    bool defer_;
};

// glGetError until it gives GL_NO_ERROR, at most 16 times: a context may hold
// one error flag per kind, and a check made next must see only its own call.
void clear_gl_errors();

// One step of start-up that makes GL calls: `work` (an expected of anything),
// then, if it succeeded, the end of the step (os::end_of_step). Deferring,
// the step's own checks ask nothing of the driver, and one glGetError
// follows the end of the step, once the GPU has caught up. On an error the
// errors are cleared, the step's result dropped (its owners release what it
// made) and `work` run again with every call checked, so that its failure
// names the failing call as a checked run's would; a second run without an
// error fails with the code found, as `on_code(GlError)` gives it. A step
// that fails of its own (no GL check's) while an error is set is done again
// so too: the error may be its cause.
template <class Work, class OnCode>
std::invoke_result_t<Work&> gl_step(bool defer, Work&& work, OnCode&& on_code) {
    using Result = std::invoke_result_t<Work&>;
    if (!defer) {
        Result result = work();
        if (result) os::end_of_step();
        return result;
    }
    GlError found{GL_NO_ERROR};
    {
        DeferredGlChecks checks(true);
        Result result = work();
        if (result) os::end_of_step();
        const auto checked = checks.finish();
        if (checked) return result;
        found = checked.error();
        clear_gl_errors();
    }
    Result again = work();
    if (!again) return again;
    return on_code(found);
}

// One GL call followed at once by its check; on a GL error the enclosing
// function returns `on_error(GlError)`.
#define KELVO_GL_CHECKED(call, on_error)                                      \
    do {                                                                      \
        call;                                                                 \
        if (auto kelvo_checked = ::kelvo::check_gl_error(); !kelvo_checked) { \
            return on_error(kelvo_checked.error());                           \
        }                                                                     \
    } while (false)

// The constant name of a GL error code, or "Invalid error code".
std::string_view gl_error_name(GLenum code);

// What every owner runs right after its deletion call: a failed check ends
// the process with `message` followed by the error name. It runs in
// destructors, possibly during another stop, so it cannot travel as a value.
void release_check(std::string_view message);

// `text` with a terminating zero for GL, or the index of its first zero byte.
kelvo::expected<std::string, std::size_t> to_c_string(std::string_view text);

// A uniform's kind and a reference to its value, which the caller keeps
// alive for the duration of setup_uniforms.
struct UniformValue {
    enum class Kind : std::uint8_t { Float, Vec2, Vec3, Vec4, Mat2, Mat3, Mat4, Texture };

    Kind kind;
    const float* floats = nullptr;
    const TextureRef* texture = nullptr;

    static UniformValue float1(const float& v) { return {Kind::Float, &v, nullptr}; }
    static UniformValue vec2(const glm::vec2& v) { return {Kind::Vec2, &v[0], nullptr}; }
    static UniformValue vec3(const glm::vec3& v) { return {Kind::Vec3, &v[0], nullptr}; }
    static UniformValue vec4(const glm::vec4& v) { return {Kind::Vec4, &v[0], nullptr}; }
    static UniformValue mat2(const glm::mat2& m) { return {Kind::Mat2, &m[0][0], nullptr}; }
    static UniformValue mat3(const glm::mat3& m) { return {Kind::Mat3, &m[0][0], nullptr}; }
    static UniformValue mat4(const glm::mat4& m) { return {Kind::Mat4, &m[0][0], nullptr}; }
    static UniformValue texture_unit(const TextureRef& t) { return {Kind::Texture, nullptr, &t}; }
};

struct UniformEntry {
    std::string_view name;  // as written in the GLSL source
    UniformValue value;
};

// Sets the uniforms of `program`, which must be current, in list order.
// Texture entries take units 0, 1, ... in list order. The first failing check
// ends the call; earlier entries stay applied.
kelvo::expected<void, GlError> setup_uniforms(std::span<const UniformEntry> entries,
                                              const Program& program);

}  // namespace kelvo
