#include "gl/shader.hpp"

#include <algorithm>
#include <utility>
#include <vector>

#include "base/os.hpp"
#include "gl/gl_api.hpp"
#include "gl/gl_platform.hpp"

namespace kelvo {

void ShaderDeleter::destroy(GLuint name) {
    gl.DeleteShader(name);
    release_check("DeleteShader returned: ");
}

// GL only flags a program that is still current for deletion; the object goes away once it is no
// longer in use.
void ProgramDeleter::destroy(GLuint name) {
    gl.DeleteProgram(name);
    release_check("DeleteProgram returned: ");
}

namespace {

std::string error_name(GlError error) {
    return std::string(gl_error_name(error.code));
}

// The first `written` bytes of the log buffer, exactly as GL wrote them. The
// count is clamped to the buffer so that a driver's odd count cannot read past it.
std::string log_text(const std::vector<char>& buffer, GLsizei written) {
    // Negative counts become 0 before the cast, which would otherwise make them huge. With a
    // buffer of 120, a count of -1 gives 0 and 200 gives 120.
    const auto n =
        std::clamp<std::size_t>(static_cast<std::size_t>(std::max(written, 0)), 0, buffer.size());
    return std::string(buffer.data(), n);
}

template <class GetLog>
kelvo::expected<std::string, std::string> read_log(GLint length, GetLog get_log) {
    // GL's log length includes the terminating zero but its written count does not: for a log of 5
    // characters the length is 6 and the returned text has 5.
    std::vector<char> buffer(static_cast<std::size_t>(std::max(length, 0)));
    GLsizei written = 0;
    get_log(static_cast<GLsizei>(buffer.size()), &written,
            buffer.empty() ? nullptr : buffer.data());
    if (auto c = check_gl_error(); !c) return kelvo::unexpected(error_name(c.error()));
    return log_text(buffer, written);
}

// Steps 1 to 5 of building one stage; `shader` owns the new object as soon
// as it exists so that every failure below deletes it.
std::optional<std::string> compile_stage(GLenum stage, std::string_view source,
                                         ShaderHandle& shader) {
    const GLuint name = gl.CreateShader(stage);
    shader = ShaderHandle::adopt(name);
    // A failure here is reported as a decimal number, for example "1280" for GL_INVALID_ENUM,
    // whereas later GL errors in this function are reported by name.
    if (auto c = check_gl_error(); !c) return std::to_string(c.error().code);

    auto text = to_c_string(source);
    if (!text) {
        return "nul byte found in provided data at position: " + std::to_string(text.error());
    }
    const std::string compiled = platform_shader_source(std::move(*text));
    const GLchar* const c_text = compiled.c_str();
    // The null length array makes GL read up to the first zero byte, so a source with a zero
    // inside had to be refused above or it would be cut short. GL copies the text during this
    // call, so `compiled` need not live longer.
    gl.ShaderSource(name, 1, &c_text, nullptr);
    if (auto c = check_gl_error(); !c) return error_name(c.error());
    gl.CompileShader(name);
    if (auto c = check_gl_error(); !c) return error_name(c.error());
    return check_shader_log(name);
}

}  // namespace

std::optional<std::string> check_shader_log(GLuint shader) {
    GLint status = 0;
    gl.GetShaderiv(shader, GL_COMPILE_STATUS, &status);
    if (auto c = check_gl_error(); !c) return error_name(c.error());
    // Success returns before the log is read, so warnings from a successful compile are dropped.
    if (status != 0) return std::nullopt;

    GLint length = 0;
    gl.GetShaderiv(shader, GL_INFO_LOG_LENGTH, &length);
    if (auto c = check_gl_error(); !c) return error_name(c.error());
    auto log = read_log(length, [&](GLsizei size, GLsizei* written, GLchar* buffer) {
        gl.GetShaderInfoLog(shader, size, written, buffer);
    });
    return log ? *log : log.error();
}

kelvo::expected<Program, std::string> Program::create(std::string_view vertex_source,
                                                      std::string_view fragment_source) {
    // Declared in this order so that unwinding releases the program first,
    // then the fragment shader, then the vertex shader.
    ShaderHandle vertex;
    ShaderHandle fragment;
    SharedHandle<ProgramHandle> program;

    if (auto failed = compile_stage(GL_VERTEX_SHADER, vertex_source, vertex)) {
        return kelvo::unexpected(std::move(*failed));
    }
    if (auto failed = compile_stage(GL_FRAGMENT_SHADER, fragment_source, fragment)) {
        return kelvo::unexpected(std::move(*failed));
    }

    const GLuint name = gl.CreateProgram();
    if (auto c = check_gl_error(); !c) return kelvo::unexpected(std::to_string(c.error().code));
    program = SharedHandle<ProgramHandle>(ProgramHandle::adopt(name));
    if (auto c = check_gl_error(); !c) return kelvo::unexpected(error_name(c.error()));

    gl.AttachShader(name, vertex.name());
    if (auto c = check_gl_error(); !c) return kelvo::unexpected(error_name(c.error()));
    gl.AttachShader(name, fragment.name());
    if (auto c = check_gl_error(); !c) return kelvo::unexpected(error_name(c.error()));
    gl.LinkProgram(name);
    if (auto c = check_gl_error(); !c) return kelvo::unexpected(error_name(c.error()));
    // The compiles and the link run in the GPU process, where a browser has
    // one: the status below waits for them, unless the browser's turn comes
    // first (start-up's steps).
    os::end_of_step();

    GLint status = 0;
    gl.GetProgramiv(name, GL_LINK_STATUS, &status);
    if (auto c = check_gl_error(); !c) return kelvo::unexpected(error_name(c.error()));
    if (status == 0) {
        GLint length = 0;
        gl.GetProgramiv(name, GL_INFO_LOG_LENGTH, &length);
        if (auto c = check_gl_error(); !c) return kelvo::unexpected(error_name(c.error()));
        auto log = read_log(length, [&](GLsizei size, GLsizei* written, GLchar* buffer) {
            gl.GetProgramInfoLog(name, size, written, buffer);
        });
        return kelvo::unexpected(log ? std::move(*log) : std::move(log.error()));
    }
    // The shaders stay attached: GL deletes them with the program. Our
    // handles release them (fragment first) when this scope ends.
    return Program(std::move(program));
}

kelvo::expected<GLint, GlError> Program::get_attribute_location(std::string_view name) const {
    const auto text = to_c_string(name);
    // A name with a zero byte is reported as GL_INVALID_OPERATION without asking GL.
    if (!text) return kelvo::unexpected(GlError{GL_INVALID_OPERATION});
    const GLint location = gl.GetAttribLocation(shared_.name(), text->c_str());
    if (auto c = check_gl_error(); !c) return kelvo::unexpected(c.error());
    return location;
}

}  // namespace kelvo
