/*
 * Builds the shader pairs of the asset directory on the real GL and compares the names a linked
 * program reports as active, and their types, with a hand-written table. One table entry drives
 * one run of the test: both sources are read, built through Program::create, and the active
 * uniforms and attributes are gathered into maps for expect_names. A linker may drop what a shader
 * declares but does not use, so the table keeps names that must be active apart from names that
 * may be absent. The required attributes are then looked up through the program as well.
 */
#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "base/files.hpp"
#include "gl/gl_api.hpp"
#include "gl/shader.hpp"
#include "gl_test.hpp"

namespace kelvo {
namespace {

struct Name {
    const char* name;
    GLenum type;
};

// One program of the asset contract: the names the frame drawing asks for.
struct AssetCase {
    const char* program;
    std::vector<Name> uniforms;           // must be active, with this type
    std::vector<Name> optional_uniforms;  // may be absent; if active, this type
    std::vector<Name> attributes;         // must be active, with this type
    std::vector<Name> optional_attributes;
};

// GoogleTest finds this by the argument's namespace and prints the program's name in a failure,
// not the bytes of the struct.
void PrintTo(const AssetCase& c, std::ostream* os) {
    *os << c.program;
}

const Name kView{"view", GL_FLOAT_MAT4};
const Name kMatrix{"matrix", GL_FLOAT_MAT4};
const Name kProjection{"projection", GL_FLOAT_MAT4};
const Name kObjectColor{"object_color", GL_FLOAT_VEC3};
const Name kLightColor{"light_color", GL_FLOAT_VEC3};
const Name kLightPos{"light_pos", GL_FLOAT_VEC3};
const Name kViewPos{"view_pos", GL_FLOAT_VEC3};
const Name kTex{"tex", GL_SAMPLER_2D};
const Name kSkybox{"skybox", GL_SAMPLER_CUBE};
const Name kPosition{"position", GL_FLOAT_VEC3};
const Name kTexCoords{"tex_coords", GL_FLOAT_VEC2};
const Name kNormal{"normal", GL_FLOAT_VEC3};

// An active name that stands in neither list of its entry passes unnoticed, so a new shader input
// needs a row here to be checked.
const AssetCase kAssets[] = {
    {"container",
     {kView, kMatrix, kProjection, kObjectColor, kLightColor, kLightPos, kViewPos, kTex},
     {},
     {kPosition, kTexCoords, kNormal},
     {}},
    {"light",
     {kView, kMatrix, kProjection, kLightColor},
     {kObjectColor, kLightPos, kViewPos, kTex},
     {kPosition},
     {kTexCoords, kNormal}},
    {"cubemap", {kView, kProjection, kSkybox}, {}, {kPosition}, {}},
};

// An unreadable file gives nullopt, an empty one an empty string; the test reports the two
// differently.
std::optional<std::string> read_asset(const std::string& file) {
    auto text = read_file_to_string(join_path(KELVO_ASSET_DIR, file));
    if (!text) return std::nullopt;
    return std::move(*text);
}

using Actives = std::map<std::string, GLenum>;

// The caller passes a count query, a length query and a lookup that belong together; one loop
// serves both kinds because glGetActiveUniform and glGetActiveAttrib take their parameters in the
// same order.
template <class Query>
Actives active_names(GLuint program, GLenum count_query, GLenum length_query, Query query) {
    GLint count = 0;
    GLint longest = 0;
    gl.GetProgramiv(program, count_query, &count);
    gl.GetProgramiv(program, length_query, &longest);
    Actives names;
    // GL's longest length already counts the terminating zero; the extra byte keeps the buffer
    // from being empty when nothing is active and the length is 0.
    std::string buffer(static_cast<std::size_t>(longest) + 1, '\0');
    for (GLuint i = 0; i < static_cast<GLuint>(count); ++i) {
        GLsizei length = 0;
        GLint size = 0;
        GLenum type = 0;
        query(program, i, static_cast<GLsizei>(buffer.size()), &length, &size, &type,
              buffer.data());
        // The buffer is reused and `length` leaves out the terminator, so the cut drops what an
        // earlier, longer name left behind: "view" after "projection" keeps 4 characters.
        names[buffer.substr(0, static_cast<std::size_t>(length))] = type;
    }
    return names;
}

// Comparing texts lets a failure read "vec2" against "vec3"; the number in the default case keeps
// two unlisted types unequal.
std::string type_text(GLenum type) {
    switch (type) {
        case GL_FLOAT_VEC2:
            return "vec2";
        case GL_FLOAT_VEC3:
            return "vec3";
        case GL_FLOAT_VEC4:
            return "vec4";
        case GL_FLOAT_MAT4:
            return "mat4";
        case GL_SAMPLER_2D:
            return "sampler2D";
        case GL_SAMPLER_CUBE:
            return "samplerCube";
        default:
            return "GLenum " + std::to_string(type);
    }
}

void expect_names(const Actives& actives, const std::vector<Name>& required,
                  const std::vector<Name>& optional, const char* what) {
    // These failures are not fatal, so one run reports all the names that are wrong.
    for (const Name& n : required) {
        const auto found = actives.find(n.name);
        if (found == actives.end()) {
            ADD_FAILURE() << what << " \"" << n.name << "\" is not active";
        } else {
            EXPECT_EQ(type_text(found->second), type_text(n.type)) << what << " " << n.name;
        }
    }
    for (const Name& n : optional) {
        const auto found = actives.find(n.name);
        if (found != actives.end()) {
            EXPECT_EQ(type_text(found->second), type_text(n.type)) << what << " " << n.name;
        }
    }
}

// Errors are cleared on both sides of a test, so the glGetError check inside it does not report
// one left by an earlier test.
class ShaderAssetTest : public ::testing::TestWithParam<AssetCase> {
  protected:
    void SetUp() override { testing::clear_gl_errors(); }
    void TearDown() override { testing::clear_gl_errors(); }
};

TEST_P(ShaderAssetTest, BuildsAndOffersTheContractNamesWithTheirTypes) {
    const std::string base = GetParam().program;
    const auto vertex = read_asset(base + ".vs");
    const auto fragment = read_asset(base + ".fs");
    ASSERT_TRUE(vertex && fragment) << base << ".vs/.fs cannot be read from " << KELVO_ASSET_DIR;
    ASSERT_FALSE(vertex->empty()) << base << ".vs is empty";
    ASSERT_FALSE(fragment->empty()) << base << ".fs is empty";

    const auto program = Program::create(*vertex, *fragment);
    ASSERT_TRUE(program.has_value()) << base << " does not build:\n" << program.error();

    const Actives uniforms = active_names(program->name(), GL_ACTIVE_UNIFORMS,
                                          GL_ACTIVE_UNIFORM_MAX_LENGTH, gl.GetActiveUniform);
    const Actives attributes = active_names(program->name(), GL_ACTIVE_ATTRIBUTES,
                                            GL_ACTIVE_ATTRIBUTE_MAX_LENGTH, gl.GetActiveAttrib);
    // active_names does not check for errors itself; this one check covers its queries for
    // uniforms and attributes.
    EXPECT_EQ(gl.GetError(), GLenum{GL_NO_ERROR});
    expect_names(uniforms, GetParam().uniforms, GetParam().optional_uniforms, "uniform");
    expect_names(attributes, GetParam().attributes, GetParam().optional_attributes, "attribute");

    // What the frame drawing asks for is found through the program's lookups.
    for (const Name& n : GetParam().attributes) {
        // An inactive attribute gives -1 rather than an error, hence the two separate checks.
        const auto location = program->get_attribute_location(n.name);
        ASSERT_TRUE(location.has_value()) << n.name;
        EXPECT_GE(*location, 0) << n.name;
    }
}

INSTANTIATE_TEST_SUITE_P(Assets, ShaderAssetTest, ::testing::ValuesIn(kAssets),
                         [](const ::testing::TestParamInfo<AssetCase>& param) {
                             return std::string(param.param.program);
                         });

}  // namespace
}  // namespace kelvo
