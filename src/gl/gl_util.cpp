/*
 * Turns GL's error state into values the program can pass on, and sets a shader program's uniforms
 * with checks along the way. check_gl_error() is the common gate: while a DeferredGlChecks holds
 * checks back, it reports success without asking GL, and finish() then reads the error once for
 * the whole span. The switch is one global, so release_check() and setup_uniforms() are silenced
 * by it as well.
 */
#include "gl/gl_util.hpp"

#include <array>
#include <string>

#include "base/stop.hpp"
#include "gl/gl_api.hpp"
#include "gl/shader.hpp"
#include "gl/texture.hpp"

namespace kelvo {

namespace {
bool checks_deferred = false;  // NOLINT(cppcoreguidelines-avoid-non-const-global-variables)

kelvo::expected<void, GlError> read_gl_error() {
    const GLenum code = gl.GetError();
    if (code == GL_NO_ERROR) return {};
    return kelvo::unexpected(GlError{code});
}
}  // namespace

kelvo::expected<void, GlError> check_gl_error() {
    if (checks_deferred) return {};
    return read_gl_error();
}

DeferredGlChecks::DeferredGlChecks(bool defer) : defer_(defer) {
    if (defer_) checks_deferred = true;
}

DeferredGlChecks::~DeferredGlChecks() {
    // Still set when finish() was not called, as on an early return: checks come back on, but a
    // pending error stays in GL for the next check.
    if (defer_) checks_deferred = false;
}

kelvo::expected<void, GlError> DeferredGlChecks::finish() {
    if (!defer_) return {};
    // Cleared first, so the destructor leaves the switch alone and a second finish() returns
    // success without asking GL.
    defer_ = false;
    checks_deferred = false;
    return read_gl_error();
}

void clear_gl_errors() {
    // GL may hold several error flags, and each GetError clears one. The limit ends the loop even
    // if GetError keeps returning errors, as it can without a usable context.
    for (int i = 0; i < 16 && gl.GetError() != GL_NO_ERROR; ++i) {
    }
}

std::string_view gl_error_name(GLenum code) {
    static constexpr std::array<std::string_view, 7> names = {
        "GL_INVALID_ENUM",
        "GL_INVALID_VALUE",
        "GL_INVALID_OPERATION",
        "GL_STACK_OVERFLOW",
        "GL_STACK_UNDERFLOW",
        "GL_OUT_OF_MEMORY",
        "GL_INVALID_FRAMEBUFFER_OPERATION",
    };
    // Unsigned wrap-around sends codes below 0x0500 far past the table too.
    const GLenum index = code - 0x0500u;
    // 0x0502 gives index 2, GL_INVALID_OPERATION; 0 wraps to a huge index and gets the fallback
    // text.
    if (index < names.size()) return names[index];
    return "Invalid error code";
}

void release_check(std::string_view message) {
    if (auto checked = check_gl_error(); !checked) {
        std::string text(message);
        text += gl_error_name(checked.error().code);
        fatal(text);
    }
}

kelvo::expected<std::string, std::size_t> to_c_string(std::string_view text) {
    if (const std::size_t zero = text.find('\0'); zero != std::string_view::npos) {
        return kelvo::unexpected(zero);
    }
    // std::string keeps a terminating zero after its contents.
    return std::string(text);
}

namespace {

// The calls of one entry's kind. A plain value is one call whose check is the
// one after the entry; a texture is three calls, each checked on its own.
kelvo::expected<void, GlError> set_value(GLint location, const UniformValue& value, GLuint& unit) {
    using Kind = UniformValue::Kind;
    switch (value.kind) {
        case Kind::Float:
            gl.Uniform1fv(location, 1, value.floats);
            return {};
        case Kind::Vec2:
            gl.Uniform2fv(location, 1, value.floats);
            return {};
        case Kind::Vec3:
            gl.Uniform3fv(location, 1, value.floats);
            return {};
        case Kind::Vec4:
            gl.Uniform4fv(location, 1, value.floats);
            return {};
        case Kind::Mat2:
            gl.UniformMatrix2fv(location, 1, GL_FALSE, value.floats);
            return {};
        case Kind::Mat3:
            gl.UniformMatrix3fv(location, 1, GL_FALSE, value.floats);
            return {};
        case Kind::Mat4:
            gl.UniformMatrix4fv(location, 1, GL_FALSE, value.floats);
            return {};
        case Kind::Texture: {
            gl.ActiveTexture(GL_TEXTURE0 + unit);
            if (auto c = check_gl_error(); !c) return c;
            gl.BindTexture(value.texture->target(), value.texture->name());
            if (auto c = check_gl_error(); !c) return c;
            gl.Uniform1i(location, static_cast<GLint>(unit));
            if (auto c = check_gl_error(); !c) return c;
            // Only textures take a unit: entries of a texture, a float and a texture use units 0
            // and 1.
            ++unit;
            return {};
        }
    }
    return {};
}

}  // namespace

// The Uniform calls act on the program in use, so `program` must already be current; here its name
// serves only the location lookup.
kelvo::expected<void, GlError> setup_uniforms(std::span<const UniformEntry> entries,
                                              const Program& program) {
    GLuint unit = 0;
    for (const UniformEntry& entry : entries) {
        const auto name = to_c_string(entry.name);
        if (!name) return kelvo::unexpected(GlError{GL_INVALID_OPERATION});
        // A name that is no active uniform gives -1, which the Uniform calls silently ignore; a
        // texture entry is still bound and takes its unit.
        const GLint location = gl.GetUniformLocation(program.name(), name->c_str());
        if (auto c = check_gl_error(); !c) return c;
        if (auto set = set_value(location, entry.value, unit); !set) return set;
        if (auto c = check_gl_error(); !c) return c;
    }
    return {};
}

}  // namespace kelvo
