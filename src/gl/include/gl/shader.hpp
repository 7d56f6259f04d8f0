// Shader programs: building a linked program from two GLSL texts, with the
// info logs as failure texts, and looking up attribute locations.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "base/expected.hpp"
#include "gl/gl_handle.hpp"
#include "gl/gl_util.hpp"

namespace kelvo {

struct ShaderDeleter {
    static void destroy(GLuint name);
};
struct ProgramDeleter {
    static void destroy(GLuint name);
};
using ShaderHandle = GlHandle<ShaderDeleter>;
using ProgramHandle = GlHandle<ProgramDeleter>;

// Nothing when `shader` compiled; else its info log, or the name of a GL
// error left by one of the queries.
std::optional<std::string> check_shader_log(GLuint shader);

// A counted reference to one linked program.
class Program {
  public:
    // Compiles both stages, links them and returns the program, or the
    // failure text (a GL error code in decimal, an error name, a zero-byte
    // position or an info log). Everything made on the way is deleted on
    // failure: the program first, then the fragment and the vertex shader.
    static kelvo::expected<Program, std::string> create(std::string_view vertex_source,
                                                        std::string_view fragment_source);

    // The attribute's location; -1 when the program has no such active attribute.
    kelvo::expected<GLint, GlError> get_attribute_location(std::string_view name) const;

    GLuint name() const noexcept { return shared_.name(); }
    std::uint64_t use_count() const noexcept { return shared_.use_count(); }
    // Drops this reference now; the last one deletes the program.
    void reset() { shared_.release(); }

  private:
    explicit Program(SharedHandle<ProgramHandle> shared) noexcept : shared_(std::move(shared)) {}
    SharedHandle<ProgramHandle> shared_;
};

}  // namespace kelvo
