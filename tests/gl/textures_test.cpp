/*
 * Runs the cube map and 2D texture loaders against a live GL, with six texture entry points
 * swapped for recorders that log a call as text and forward it to the driver. A test writes image
 * files into a temporary folder, calls a loader, then compares the log, the generated names, the
 * returned error and, where the GL can read textures back, the pixels. The recorders share
 * namespace-level state (the log, the counters, the armed fault), which the fixture resets before
 * a test runs. Faults are real GL errors raised just after a forwarded call, so the loaders' own
 * error checks have to notice them.
 */
#include "world/textures.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include "base/expected.hpp"
#include "gl/gl_api.hpp"
#include "gl_test.hpp"
#include "image_encode.hpp"
#include "os_text.hpp"
#include "temp_folder.hpp"
#include "utf8_path.hpp"
#include "world/image_decode.hpp"

namespace kelvo {
namespace {

namespace fs = std::filesystem;
using testing::ScopedGlOverride;

// The face files in face-target order, written out here so that a swapped
// name or order in the loader shows.
constexpr std::array<const char*, 6> face_files = {
    "right.jpg", "left.jpg", "top.jpg", "bottom.jpg", "back.jpg", "front.jpg",
};

// Channel order matches the three bytes per pixel that flat_jpeg hands to the encoder, so {90,
// 140, 200} reads as red, green, blue.
struct Rgb {
    std::uint8_t r, g, b;
};

// At least four upper-case digits, so recorded text can be matched against literals: GL_TEXTURE_2D
// keeps its leading zero as 0x0DE1. A 32-bit value needs at most 11 of the 16 bytes: the prefix,
// eight digits and the terminator.
std::string hex(GLenum value) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%04X", value);
    return text;
}

// The cube map's last calls: its filters and wraps, then nothing bound.
constexpr std::array<const char*, 6> cube_map_finish = {
    "TexParameteri(0x8513, 0x2800, 0x2601)", "TexParameteri(0x8513, 0x2801, 0x2601)",
    "TexParameteri(0x8513, 0x2802, 0x812F)", "TexParameteri(0x8513, 0x2803, 0x812F)",
    "TexParameteri(0x8513, 0x8072, 0x812F)", "BindTexture(0x8513, 0)",
};

// ---- Recording stand-ins for the texture calls; each forwards to the driver.

PFNGLGENTEXTURESPROC real_gen = nullptr;
// The recorders are plain functions with GL's own signatures and cannot carry a fixture, so the
// entry points they forward to live at namespace scope. SetUp fills all six.
PFNGLBINDTEXTUREPROC real_bind = nullptr;
PFNGLTEXIMAGE2DPROC real_tex_image = nullptr;
PFNGLTEXSUBIMAGE2DPROC real_tex_sub_image = nullptr;
PFNGLTEXPARAMETERIPROC real_tex_parameter = nullptr;
PFNGLGENERATEMIPMAPPROC real_mipmap = nullptr;

// A real GL error raised right after the n-th forwarded call of one kind
// (counted from 0), as a driver could: every call's check must see it.
// Persisting, every later call the same as the n-th (by its recorded text:
// kind, arguments and the texture's name) fails too, as a call a driver
// refuses would.
enum class Fault {
    none,
    gen_textures,
    bind_texture,
    tex_image,
    tex_sub_image,
    tex_parameter,
    generate_mipmap
};
// The kind of call to spoil; none disarms every recorder. A test arms it right before a load and
// disarms it right after.
Fault fault = Fault::none;
// Index from 0 among the calls of the armed kind alone. With bind_texture and 1, the second
// BindTexture fails, however many other calls lie between.
int fault_call = 0;
bool fault_persists = false;
// Empty until the n-th call is reached. No recorded text is empty, so earlier calls cannot match
// it, provided it is cleared between persisting loads.
std::string fault_text;
// One counter per Fault value, indexed by the enumerator, so the length of 7 must follow the enum.
std::array<int, 7> calls_of{};
// The log since the last clear, in call order. A test that loads more than once and compares exact
// lists has to clear it in between.
std::vector<std::string> calls;

// Asked right after the call is recorded.
bool faulty(Fault kind) {
    // Returns before the increment, so calls of other kinds do not move any counter.
    if (fault != kind) return false;
    // The post-increment counts this call whether or not it is the chosen one. With fault_call 2
    // the first two calls compare 0 and 1 and pass, and the third compares 2 and fails. Later ones
    // can fail only through the persistence test below.
    if (calls_of[static_cast<std::size_t>(kind)]++ == fault_call) {
        fault_text = calls.back();
        return true;
    }
    // The last log entry is the call being asked about, because each recorder pushes its text
    // before asking. Equal text is enough to match: a fault on the first BindTexture(0x8513, 0)
    // also fails a later identical unbinding.
    return fault_persists && calls.back() == fault_text;
}

// Names handed out through the recorder, kept after the loader has let go of them so that the
// driver can be asked about them. Textures a test makes with real_gen do not get in here.
std::vector<GLuint> generated;

void APIENTRY recording_gen(GLsizei n, GLuint* names) {
    // Forwarded before anything is recorded, unlike in the other recorders, because the names to
    // copy exist only once the driver has written them.
    real_gen(n, names);
    calls.push_back("GenTextures(" + std::to_string(n) + ")");
    // Kept even when a fault follows: the driver has given out the name by then, and the gen cases
    // expect to find one in this list.
    generated.insert(generated.end(), names, names + n);
    // GL_INVALID_VALUE through a call every GL checks and that changes
    // nothing: WebGL's bindings, which name textures on their own side,
    // ignore a negative count in glGenTextures.
    if (faulty(Fault::gen_textures)) gl.PixelStorei(GL_UNPACK_ALIGNMENT, 3);
}

void APIENTRY recording_bind(GLenum target, GLuint name) {
    // The name is written in decimal, so an unbinding ends in ", 0)". DeferredStepTest relies on
    // that ending to tell it from binding a texture.
    calls.push_back("BindTexture(" + hex(target) + ", " + std::to_string(name) + ")");
    real_bind(target, name);
    // The bad call goes straight to the driver, so it is neither logged nor counted. A GL command
    // that fails this way has no effect, and the binding made above stays.
    if (faulty(Fault::bind_texture)) real_bind(0x1234, 0);  // GL_INVALID_ENUM
}

void APIENTRY recording_tex_image(GLenum target, GLint level, GLint internal_format, GLsizei width,
                                  GLsizei height, GLint border, GLenum format, GLenum type,
                                  const void* pixels) {
    // The pixel pointer shows only as present or null. Null means storage without data, which is
    // how a face starts when it is uploaded in bands.
    calls.push_back("TexImage2D(" + hex(target) + ", " + std::to_string(level) + ", " +
                    hex(static_cast<GLenum>(internal_format)) + ", " + std::to_string(width) +
                    ", " + std::to_string(height) + ", " + std::to_string(border) + ", " +
                    hex(format) + ", " + hex(type) + (pixels ? ", pixels)" : ", null)"));
    real_tex_image(target, level, internal_format, width, height, border, format, type, pixels);
    if (faulty(Fault::tex_image)) {
        // The width of -1 raises GL_INVALID_VALUE, the 1281 of the fault tables, and leaves the
        // image just uploaded as it was.
        real_tex_image(target, 0, GL_RGBA, -1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    }
}

void APIENTRY recording_tex_sub_image(GLenum target, GLint level, GLint x, GLint y, GLsizei width,
                                      GLsizei height, GLenum format, GLenum type,
                                      const void* pixels) {
    // The row offset and height are what tell one band from the next: an 8-row face in bands of 3
    // logs y and height as 0 and 3, 3 and 3, then 6 and 2.
    calls.push_back("TexSubImage2D(" + hex(target) + ", " + std::to_string(level) + ", " +
                    std::to_string(x) + ", " + std::to_string(y) + ", " + std::to_string(width) +
                    ", " + std::to_string(height) + ", " + hex(format) + ", " + hex(type) + ")");
    real_tex_sub_image(target, level, x, y, width, height, format, type, pixels);
    if (faulty(Fault::tex_sub_image)) {
        real_tex_sub_image(target, 0, 0, 0, -1, 1, format, type, pixels);  // GL_INVALID_VALUE
    }
}

void APIENTRY recording_tex_parameter(GLenum target, GLenum pname, GLint param) {
    // The value is written in hex as well, since the filters and wraps set here are GL enums;
    // cube_map_finish is spelled in the same form.
    calls.push_back("TexParameteri(" + hex(target) + ", " + hex(pname) + ", " +
                    hex(static_cast<GLenum>(param)) + ")");
    real_tex_parameter(target, pname, param);
    if (faulty(Fault::tex_parameter)) real_tex_parameter(target, 0, 0);  // GL_INVALID_ENUM
}

void APIENTRY recording_mipmap(GLenum target) {
    calls.push_back("GenerateMipmap(" + hex(target) + ")");
    real_mipmap(target);
    if (faulty(Fault::generate_mipmap)) real_mipmap(0x1234);  // GL_INVALID_ENUM
}

// Unwraps an encoded fixture. ADD_FAILURE rather than an ASSERT, which would need a function
// returning void: the test is marked failed and goes on with an empty file.
std::vector<std::uint8_t> must(kelvo::expected<std::vector<std::uint8_t>, std::string> encoded) {
    if (!encoded) {
        ADD_FAILURE() << "fixture encoding failed: " << encoded.error();
        return {};
    }
    return std::move(*encoded);
}

// Quality 95 at 4:4:4 keeps flat colours close to their source.
std::vector<std::uint8_t> flat_jpeg(std::uint32_t width, std::uint32_t height, Rgb colour) {
    std::vector<std::uint8_t> rgb;
    // One factor is widened first so that the product is not computed in 32 bits.
    rgb.reserve(std::size_t{width} * height * 3);
    for (std::size_t i = 0; i < std::size_t{width} * height; ++i) {
        rgb.insert(rgb.end(), {colour.r, colour.g, colour.b});
    }
    return must(tools::encode_jpeg(width, height, rgb, 95));
}

std::vector<std::uint8_t> rgba_png(std::uint32_t width, std::uint32_t height,
                                   const std::vector<std::uint8_t>& pixels) {
    return must(tools::encode_png(width, height, tools::PngColor::rgba, pixels));
}

// Every texel different from its neighbours and from its mirror images, so a
// flip, a shift or a resize cannot pass.
std::vector<std::uint8_t> pattern_rgba(std::uint32_t width, std::uint32_t height) {
    std::vector<std::uint8_t> pixels;
    pixels.reserve(std::size_t{width} * height * 4);
    for (std::uint32_t y = 0; y < height; ++y) {
        for (std::uint32_t x = 0; x < width; ++x) {
            // The cast keeps the low eight bits of each sum. Texel (299, 10) gets red 43, green
            // 10, blue 175 (from 2223) and alpha 202 (255 less 309 % 128, which is 53).
            pixels.push_back(static_cast<std::uint8_t>(x));
            pixels.push_back(static_cast<std::uint8_t>(y));
            pixels.push_back(static_cast<std::uint8_t>(x * 7 + y * 13));
            // Alpha runs from 128 to 255. Because it is below 255 in many texels, colours
            // multiplied by alpha on the way to the GPU would differ from the source.
            pixels.push_back(static_cast<std::uint8_t>(255 - (x + y) % 128));
        }
    }
    return pixels;
}

// Gives a test its own folder, fresh recorder state and a clean GL error flag. The members put the
// recorders into the table when the fixture is constructed, and SetUp then gives them their
// targets.
class TextureLoadTest : public ::testing::Test {
  protected:
    void SetUp() override {
        dir_ = test::make_temp_folder("kelvo-textures-");
        // The recorders are already in the table here. One called before these six assignments
        // would jump through a null pointer in the first test, or through the previous test's
        // value later on.
        real_gen = gen_.original();
        real_bind = bind_.original();
        real_tex_image = tex_image_.original();
        real_tex_sub_image = tex_sub_image_.original();
        real_tex_parameter = tex_parameter_.original();
        real_mipmap = mipmap_.original();
        // The call index and the remembered text are left alone, since faulty reads neither while
        // the fault is none.
        fault = Fault::none;
        fault_persists = false;
        calls_of = {};
        calls.clear();
        generated.clear();
        // An error flag left by earlier work would otherwise be reported by the loader's first
        // check as its own.
        testing::clear_gl_errors();
    }

    void TearDown() override {
        // A loader must not leave an error flag behind for the next GL check.
        EXPECT_EQ(gl.GetError(), static_cast<GLenum>(GL_NO_ERROR));
        // GetError clears one flag at a time; draining the rest keeps one test's failure out of
        // the next.
        testing::clear_gl_errors();
        fault = Fault::none;
        std::error_code ignored;
        // The overload with an error code does not throw for a failed removal, so a file still
        // held open cannot turn into an exception from TearDown.
        fs::remove_all(dir_, ignored);
    }

    std::string folder() const { return test::utf8_of(dir_); }
    // Joins the folder and name as the loaders' messages are expected to show them, so tests can
    // compare whole texts.
    std::string path_of(const char* name) const { return test::joined(folder(), name); }

    // A fatal assertion in a helper leaves only the helper. After a failed write the test is
    // marked failed, yet the caller still goes on to load.
    void write(const fs::path& path, const std::vector<std::uint8_t>& bytes) const {
        std::ofstream out(path, std::ios::binary);
        out.write(reinterpret_cast<const char*>(bytes.data()),
                  static_cast<std::streamsize>(bytes.size()));
        ASSERT_TRUE(out.good()) << path;
    }
    void write(const char* name, const std::vector<std::uint8_t>& bytes) const {
        write(dir_ / name, bytes);
    }

    // Six files of one colour, for tests that look at sizes, calls or errors and need not tell the
    // faces apart.
    void write_faces(std::uint32_t edge) const {
        for (const char* name : face_files) write(name, flat_jpeg(edge, edge, {90, 140, 200}));
    }

    // Capturing stdout around a load, flushed so nothing stays in the buffer.
    template <class Load>
    auto captured(Load load, std::string& out) const {
        ::testing::internal::CaptureStdout();
        // GoogleTest allows one stdout capture at a time, so the callable must not use captured
        // itself.
        auto result = load();
        std::fflush(stdout);
        // Assigned rather than appended, so one string can serve several loads in a row.
        out = ::testing::internal::GetCapturedStdout();
        return result;
    }

    fs::path dir_;
    // Recording another GL call takes an override here, a pointer filled in SetUp, a recorder, a
    // Fault value and a longer calls_of.
    ScopedGlOverride<PFNGLGENTEXTURESPROC> gen_{gl.GenTextures, &recording_gen};
    ScopedGlOverride<PFNGLBINDTEXTUREPROC> bind_{gl.BindTexture, &recording_bind};
    ScopedGlOverride<PFNGLTEXIMAGE2DPROC> tex_image_{gl.TexImage2D, &recording_tex_image};
    ScopedGlOverride<PFNGLTEXSUBIMAGE2DPROC> tex_sub_image_{gl.TexSubImage2D,
                                                            &recording_tex_sub_image};
    ScopedGlOverride<PFNGLTEXPARAMETERIPROC> tex_parameter_{gl.TexParameteri,
                                                            &recording_tex_parameter};
    ScopedGlOverride<PFNGLGENERATEMIPMAPPROC> mipmap_{gl.GenerateMipmap, &recording_mipmap};
};

// ---- Read-back helpers; they use the real entry points, not the recorders.

// Desktop GL reads a texture's images and level sizes back; OpenGL ES and
// WebGL 2 have no glGetTexImage or glGetTexLevelParameteriv, and the table
// then holds the stand-in that stops.
template <class F>
bool loaded(F entry) {
    return entry != &detail::NotLoaded<F>::call;
}

// Both are needed, because read_image asks for the level's size before it can allocate room for
// the pixels.
bool can_read_textures() {
    return loaded(gl.GetTexImage) && loaded(gl.GetTexLevelParameteriv);
}

constexpr const char* no_texture_read_back =
    "this GL has no glGetTexImage / glGetTexLevelParameteriv to read a texture back";

// The two targets differ for a cube map: the texture is bound to GL_TEXTURE_CUBE_MAP, but an image
// is read from one face target. The result is RGBA bytes, 4 per texel, with row t = 0 first, and
// is empty for a level that has no image. Callers check can_read_textures first.
std::vector<std::uint8_t> read_image(GLenum bind_target, GLenum image_target, GLuint name,
                                     GLint level = 0) {
    real_bind(bind_target, name);
    GLint width = 0;
    GLint height = 0;
    gl.GetTexLevelParameteriv(image_target, level, GL_TEXTURE_WIDTH, &width);
    gl.GetTexLevelParameteriv(image_target, level, GL_TEXTURE_HEIGHT, &height);
    std::vector<std::uint8_t> pixels(static_cast<std::size_t>(width) *
                                     static_cast<std::size_t>(height) * 4);
    // RGBA rows are whole multiples of the default pack alignment of 4.
    if (!pixels.empty()) {
        gl.GetTexImage(image_target, level, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    }
    // Leaves nothing bound on the active unit instead of restoring what was bound before.
    real_bind(bind_target, 0);
    return pixels;
}

GLint level_parameter(GLenum bind_target, GLenum image_target, GLuint name, GLint level,
                      GLenum pname) {
    real_bind(bind_target, name);
    // No size query answers -1, so a query that GL refuses shows as a mismatch instead of passing
    // as a plausible 0.
    GLint value = -1;
    gl.GetTexLevelParameteriv(image_target, level, pname, &value);
    real_bind(bind_target, 0);
    return value;
}

// Usable without can_read_textures: OpenGL ES and WebGL 2 can also query filters and wraps, though
// not images.
GLint parameter(GLenum target, GLuint name, GLenum pname) {
    real_bind(target, name);
    GLint value = -1;
    gl.GetTexParameteriv(target, pname, &value);
    real_bind(target, 0);
    return value;
}

// The start value of -1 is none of the bindings or units the tests expect, so an unanswered query
// fails its comparison.
GLint get_integer(GLenum pname) {
    GLint value = -1;
    gl.GetIntegerv(pname, &value);
    return value;
}

// An empty list counts as none left, which the case that fails before any texture is generated
// depends on.
bool none_left(const std::vector<GLuint>& names) {
    for (GLuint name : names) {
        if (gl.IsTexture(name)) return false;
    }
    return true;
}

// ---- The cube map.

TEST_F(TextureLoadTest, FacesLandOnTheirTargetsInOrder) {
    constexpr std::array<Rgb, 6> colours = {{
        {255, 0, 0},
        {0, 255, 0},
        {0, 0, 255},
        {255, 255, 0},
        {0, 255, 255},
        {255, 0, 255},
    }};
    // The index ties file name, colour and face target together. If the loader swapped right.jpg
    // and left.jpg, green would turn up on the first target where red is wanted.
    for (std::size_t i = 0; i < face_files.size(); ++i) {
        write(face_files[i], flat_jpeg(64, 64, colours[i]));
    }
    const auto cube = load_cube_map(folder());
    ASSERT_TRUE(cube.has_value()) << cube.error();
    EXPECT_EQ(cube->target(), static_cast<GLenum>(GL_TEXTURE_CUBE_MAP));
    // The returned handle must be the sole owner; a second reference left behind would keep the
    // texture alive after this one goes.
    EXPECT_EQ(cube->use_count(), 1u);

    // The skip comes after the checks that any GL can answer, so those still run where textures
    // cannot be read.
    if (!can_read_textures()) GTEST_SKIP() << no_texture_read_back;
    // JPEG's lossy chroma moves saturated flat colours by a few steps; the
    // faces differ by 255 in some channel, so 12 still tells them apart.
    constexpr int tolerance = 12;
    for (std::size_t i = 0; i < colours.size(); ++i) {
        SCOPED_TRACE(face_files[i]);
        // The six face targets are consecutive enum values in the order +X, -X, +Y, -Y, +Z, -Z.
        // For i = 3 this is the negative Y face, which bottom.jpg has to fill.
        const auto target = static_cast<GLenum>(GL_TEXTURE_CUBE_MAP_POSITIVE_X + i);
        const auto pixels = read_image(GL_TEXTURE_CUBE_MAP, target, cube->name());
        ASSERT_EQ(pixels.size(), std::size_t{64} * 64 * 4);
        // Byte offset of texel (32, 32), well inside the flat area: 32 * 64 + 32 is 2080 texels,
        // times 4 is 8320.
        const std::size_t texel = (std::size_t{32} * 64 + 32) * 4;
        EXPECT_NEAR(pixels[texel + 0], colours[i].r, tolerance);
        EXPECT_NEAR(pixels[texel + 1], colours[i].g, tolerance);
        EXPECT_NEAR(pixels[texel + 2], colours[i].b, tolerance);
        EXPECT_EQ(pixels[texel + 3], 255);
    }
}

TEST_F(TextureLoadTest, Faces512GiveSixLevelZeroImagesOf512AndNoMipmaps) {
    write_faces(512);
    const auto cube = load_cube_map(folder());
    ASSERT_TRUE(cube.has_value()) << cube.error();
    ASSERT_TRUE(gl.IsTexture(cube->name()));
    if (!can_read_textures()) GTEST_SKIP() << no_texture_read_back;
    for (GLenum i = 0; i < 6; ++i) {
        SCOPED_TRACE(face_files[i]);
        const GLenum target = GL_TEXTURE_CUBE_MAP_POSITIVE_X + i;
        EXPECT_EQ(level_parameter(GL_TEXTURE_CUBE_MAP, target, cube->name(), 0, GL_TEXTURE_WIDTH),
                  512);
        EXPECT_EQ(level_parameter(GL_TEXTURE_CUBE_MAP, target, cube->name(), 0, GL_TEXTURE_HEIGHT),
                  512);
        // A level without an image reports width 0, so this shows that the face has no mipmap.
        EXPECT_EQ(level_parameter(GL_TEXTURE_CUBE_MAP, target, cube->name(), 1, GL_TEXTURE_WIDTH),
                  0);
    }
}

// A set of face files that cannot form a cube map. Width and height belong to the odd face alone.
struct BadSize {
    const char* name;
    std::size_t face;
    std::uint32_t width;
    std::uint32_t height;
    std::uint32_t others;  // edge of every other face
};

// GoogleTest finds this through argument-dependent lookup, so it has to stay in the type's
// namespace. Without it a failing case would be printed as raw bytes.
void PrintTo(const BadSize& c, std::ostream* os) {
    *os << c.name;
}

class CubeSizeTest : public TextureLoadTest, public ::testing::WithParamInterface<BadSize> {};

TEST_P(CubeSizeTest, FailsWith1282BeforeAnyCubeMapCall) {
    const BadSize& c = GetParam();
    for (std::size_t i = 0; i < face_files.size(); ++i) {
        const bool odd = i == c.face;
        write(face_files[i],
              flat_jpeg(odd ? c.width : c.others, odd ? c.height : c.others, {200, 100, 50}));
    }
    const auto cube = load_cube_map(folder());
    ASSERT_FALSE(cube.has_value());
    // 1282 is GL_INVALID_OPERATION (0x0502) in decimal. The loader reports it although the log
    // below shows that it made none of the recorded GL calls.
    EXPECT_EQ(cube.error(), "1282");
    EXPECT_TRUE(generated.empty()) << "a texture was created";
    // The message is evaluated only when the expectation fails, that is when the log has an entry,
    // so front() is not reached on an empty vector.
    EXPECT_TRUE(calls.empty()) << "first GL call: " << calls.front();
    EXPECT_EQ(get_integer(GL_TEXTURE_BINDING_CUBE_MAP), 0);
}

// Covers a face that is not square, first or later in the order, and a square face whose size
// differs from the others, smaller as well as larger. The names become test names, so they must be
// unique and hold only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Table, CubeSizeTest,
                         ::testing::Values(BadSize{"first_face_512x256", 0, 512, 256, 512},
                                           BadSize{"first_face_256x512", 0, 256, 512, 512},
                                           BadSize{"bottom_512x256", 3, 512, 256, 512},
                                           BadSize{"front_256_among_512", 5, 256, 256, 512},
                                           BadSize{"right_256_among_512", 0, 256, 256, 512},
                                           BadSize{"back_16x16_among_8", 4, 16, 16, 8}),
                         [](const auto& p) { return std::string(p.param.name); });

struct BrokenFace {
    const char* name;
    std::size_t face;
    // Turns a valid face file into the broken one.
    std::vector<std::uint8_t> (*spoil)(std::vector<std::uint8_t>);
};

void PrintTo(const BrokenFace& c, std::ostream* os) {
    *os << c.name;
}

// Keeps the first third, rounded down: 300 bytes become 100. The truncated PNG test uses it too.
std::vector<std::uint8_t> truncated(std::vector<std::uint8_t> bytes) {
    bytes.resize(bytes.size() / 3);
    return bytes;
}
// The argument is ignored here and in the two functions after this one; it is there to fit
// BrokenFace::spoil.
std::vector<std::uint8_t> garbage(std::vector<std::uint8_t>) {
    return std::vector<std::uint8_t>(300, 0x5A);
}
std::vector<std::uint8_t> empty(std::vector<std::uint8_t>) {
    return {};
}
// A PNG named .jpg: the format comes from the loader, not from the bytes.
std::vector<std::uint8_t> png_instead(std::vector<std::uint8_t>) {
    return rgba_png(8, 8, pattern_rgba(8, 8));
}

class BrokenFaceTest : public TextureLoadTest, public ::testing::WithParamInterface<BrokenFace> {};

TEST_P(BrokenFaceTest, FailsWithTheDecodersMessage) {
    const BrokenFace& c = GetParam();
    write_faces(16);
    const auto bad = c.spoil(flat_jpeg(16, 16, {10, 20, 30}));
    // Replaces one of the six good files, so the error can come from this face only.
    write(face_files[c.face], bad);
    // Decoding the same bytes directly yields the expected message, which keeps the decoder's
    // wording out of the test.
    const auto expected = decode_jpeg(bad);
    ASSERT_FALSE(expected.has_value()) << "the fixture decodes";

    std::string out;
    const auto cube = captured([&] { return load_cube_map(folder()); }, out);
    ASSERT_FALSE(cube.has_value());
    EXPECT_EQ(cube.error(), expected.error());
    EXPECT_EQ(out, "");
    // With nothing generated and nothing logged, the decoding of every face must come before the
    // first texture call, even when the bad face is the last.
    EXPECT_TRUE(generated.empty());
    EXPECT_TRUE(calls.empty());
}

INSTANTIATE_TEST_SUITE_P(Table, BrokenFaceTest,
                         ::testing::Values(BrokenFace{"right_truncated", 0, &truncated},
                                           BrokenFace{"top_garbage", 2, &garbage},
                                           BrokenFace{"back_empty", 4, &empty},
                                           BrokenFace{"front_is_a_png", 5, &png_instead}),
                         [](const auto& p) { return std::string(p.param.name); });

class MissingFaceTest : public TextureLoadTest,
                        public ::testing::WithParamInterface<std::size_t> {};

// Face 0 is corrupt as well: only a loader that reads all six files before
// decoding the first reports the read error.
TEST_P(MissingFaceTest, FailsWithTheReadErrorBeforeAnyDecoding) {
    const std::size_t missing = GetParam();
    write_faces(16);
    // The corrupt file is normally face 0, ahead of the missing one in decoding order. When face 0
    // is itself missing, face 5 is spoilt instead, so there are always both kinds of error to
    // choose from.
    write(face_files[missing == 0 ? 5 : 0], garbage({}));
    fs::remove(dir_ / face_files[missing]);

    const auto cube = load_cube_map(folder());
    ASSERT_FALSE(cube.has_value());
    EXPECT_EQ(cube.error(), path_of(face_files[missing]) + ": " + test::missing_file_text());
    EXPECT_TRUE(generated.empty());
    EXPECT_TRUE(calls.empty());
}

INSTANTIATE_TEST_SUITE_P(EachFace, MissingFaceTest, ::testing::Range<std::size_t>(0, 6),
                         [](const auto& p) {
                             // Test names may not contain a dot, so right.jpg becomes right.
                             std::string name = face_files[p.param];
                             return name.substr(0, name.find('.'));
                         });

TEST_F(TextureLoadTest, CubeMapFiltersAreLinearAndWrapsClampToEdge) {
    write_faces(8);
    const auto cube = load_cube_map(folder());
    ASSERT_TRUE(cube.has_value()) << cube.error();
    const struct {
        GLenum pname;
        GLint value;
    } expected[] = {
        {GL_TEXTURE_MAG_FILTER, GL_LINEAR},    {GL_TEXTURE_MIN_FILTER, GL_LINEAR},
        {GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE}, {GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE},
        {GL_TEXTURE_WRAP_R, GL_CLAMP_TO_EDGE},
    };
    // Asked of the driver, not read from the log, so these are the values the texture object
    // really holds.
    for (const auto& e : expected) {
        EXPECT_EQ(parameter(GL_TEXTURE_CUBE_MAP, cube->name(), e.pname), e.value) << hex(e.pname);
    }
}

// The plan of a platform whose steps give nobody a turn (the desktop's).
const StepPlan whole{};

TEST_F(TextureLoadTest, CubeMapCallsComeInTheExactOrder) {
    write_faces(8);
    // The plan is passed outright because one with bands would give a different list of calls.
    const auto cube = load_cube_map(folder(), whole);
    ASSERT_TRUE(cube.has_value()) << cube.error();
    const std::string name = std::to_string(cube->name());
    std::vector<std::string> expected = {
        "BindTexture(0x8513, 0)",
        "GenTextures(1)",
        "BindTexture(0x8513, " + name + ")",
    };
    // Each face is one upload with its pixels. In the text, 0x1908 is GL_RGBA, as internal format
    // and as pixel format, and 0x1401 is GL_UNSIGNED_BYTE.
    for (GLenum i = 0; i < 6; ++i) {
        expected.push_back("TexImage2D(" + hex(GL_TEXTURE_CUBE_MAP_POSITIVE_X + i) +
                           ", 0, 0x1908, 8, 8, 0, 0x1908, 0x1401, pixels)");
    }
    expected.insert(expected.end(), cube_map_finish.begin(), cube_map_finish.end());
    // Comparing the whole list makes an extra, missing or moved call fail, not just a wrong
    // argument.
    EXPECT_EQ(calls, expected);
}

// ---- The 2D texture.

TEST_F(TextureLoadTest, MissingPngPrintsTheJoinedPathAndFailsWithTheOsText) {
    std::string out;
    const auto texture = captured([&] { return load_texture_2d(folder()); }, out);
    ASSERT_FALSE(texture.has_value());
    const std::string path = path_of("kelvo-trixel.png");
    // The path is printed before the file is read, so the line appears even though the load fails.
    EXPECT_EQ(out, "looking for: " + path + "\n");
    EXPECT_EQ(texture.error(), path + ": " + test::missing_file_text());
    EXPECT_TRUE(generated.empty());
}

TEST_F(TextureLoadTest, FolderWithATrailingSlashIsJoinedWithOneSeparator) {
    write("kelvo-trixel.png", rgba_png(2, 2, pattern_rgba(2, 2)));
    std::string out;
    const auto texture =
        captured([&] { return load_texture_2d(folder() + os::path_separator()); }, out);
    ASSERT_TRUE(texture.has_value()) << texture.error();
    // path_of gets the folder without the added separator, so the texts agree only if the loader
    // does not double it.
    EXPECT_EQ(out, "looking for: " + path_of("kelvo-trixel.png") + "\nfound it\n");
}

TEST_F(TextureLoadTest, TruncatedPngFailsWithTheDecodersMessageAndNoFoundIt) {
    const auto bytes = truncated(rgba_png(40, 40, pattern_rgba(40, 40)));
    write("kelvo-trixel.png", bytes);
    const auto expected = decode_png(bytes);
    ASSERT_FALSE(expected.has_value());

    std::string out;
    const auto texture = captured([&] { return load_texture_2d(folder()); }, out);
    ASSERT_FALSE(texture.has_value());
    EXPECT_EQ(texture.error(), expected.error());
    // The file exists and can be read, yet the second line is missing: "found it" has to wait
    // until decoding has succeeded.
    EXPECT_EQ(out, "looking for: " + path_of("kelvo-trixel.png") + "\n");
    EXPECT_TRUE(generated.empty());
}

// The decoder is told PNG; a JPEG under the PNG's name is not guessed.
TEST_F(TextureLoadTest, JpegUnderThePngNameFails) {
    const auto bytes = flat_jpeg(8, 8, {1, 2, 3});
    write("kelvo-trixel.png", bytes);
    const auto expected = decode_png(bytes);
    ASSERT_FALSE(expected.has_value());
    std::string out;
    const auto texture = captured([&] { return load_texture_2d(folder()); }, out);
    ASSERT_FALSE(texture.has_value());
    EXPECT_EQ(texture.error(), expected.error());
    EXPECT_EQ(out.find("found it"), std::string::npos);
}

TEST_F(TextureLoadTest, GreyPngBecomesRgbaWithEqualChannelsAndOpaqueAlpha) {
    constexpr std::uint32_t width = 5;
    constexpr std::uint32_t height = 3;
    std::vector<std::uint8_t> grey;
    // Steps of 17 give the 15 texels distinct values from 0 to 238. Rows of 5 grey bytes are no
    // multiple of four, so row padding taken for pixels would shift the later rows.
    for (std::uint32_t i = 0; i < width * height; ++i) {
        grey.push_back(static_cast<std::uint8_t>(i * 17));
    }
    write("kelvo-trixel.png", must(tools::encode_png(width, height, tools::PngColor::grey, grey)));
    std::string out;
    const auto texture = captured([&] { return load_texture_2d(folder()); }, out);
    ASSERT_TRUE(texture.has_value()) << texture.error();

    if (!can_read_textures()) GTEST_SKIP() << no_texture_read_back;
    const auto pixels = read_image(GL_TEXTURE_2D, GL_TEXTURE_2D, texture->name());
    ASSERT_EQ(pixels.size(), grey.size() * 4);
    for (std::size_t i = 0; i < grey.size(); ++i) {
        SCOPED_TRACE(i);
        // Exact equality, unlike the JPEG faces, because PNG is lossless.
        EXPECT_EQ(pixels[i * 4 + 0], grey[i]);
        EXPECT_EQ(pixels[i * 4 + 1], grey[i]);
        EXPECT_EQ(pixels[i * 4 + 2], grey[i]);
        EXPECT_EQ(pixels[i * 4 + 3], 255);
    }
}

TEST_F(TextureLoadTest, Texture300x200IsUploadedUnchangedTopRowFirst) {
    const auto source = pattern_rgba(300, 200);
    write("kelvo-trixel.png", rgba_png(300, 200, source));
    std::string out;
    const auto texture = captured([&] { return load_texture_2d(folder()); }, out);
    ASSERT_TRUE(texture.has_value()) << texture.error();
    EXPECT_EQ(out, "looking for: " + path_of("kelvo-trixel.png") + "\nfound it\n");
    EXPECT_EQ(texture->target(), static_cast<GLenum>(GL_TEXTURE_2D));
    EXPECT_EQ(texture->use_count(), 1u);

    if (!can_read_textures()) GTEST_SKIP() << no_texture_read_back;
    EXPECT_EQ(level_parameter(GL_TEXTURE_2D, GL_TEXTURE_2D, texture->name(), 0, GL_TEXTURE_WIDTH),
              300);
    EXPECT_EQ(level_parameter(GL_TEXTURE_2D, GL_TEXTURE_2D, texture->name(), 0, GL_TEXTURE_HEIGHT),
              200);
    const auto pixels = read_image(GL_TEXTURE_2D, GL_TEXTURE_2D, texture->name());
    ASSERT_EQ(pixels.size(), source.size());
    // Texture row t = 0 (first in GetTexImage) is the image's top row.
    const std::vector<std::uint8_t> row0(pixels.begin(), pixels.begin() + 300 * 4);
    // The top row, 1200 bytes, is compared on its own so that a vertical flip is easy to recognise
    // in the failure.
    EXPECT_EQ(row0, std::vector<std::uint8_t>(source.begin(), source.begin() + 300 * 4));
    // A bare truth check, so a mismatch somewhere in 240,000 bytes prints one sentence instead of
    // two vectors.
    EXPECT_TRUE(pixels == source) << "pixels differ from the image";
}

TEST_F(TextureLoadTest, TextureHasLinearMinFilterDefaultsAndMipmaps) {
    write("kelvo-trixel.png", rgba_png(300, 200, pattern_rgba(300, 200)));
    std::string out;
    const auto texture = captured([&] { return load_texture_2d(folder()); }, out);
    ASSERT_TRUE(texture.has_value()) << texture.error();
    // The loader sets only the minifying filter, as the exact call list shows; the other rows are
    // GL's initial values for a new texture. The initial minifying filter is a different one, so
    // that call cannot be dropped.
    const struct {
        GLenum pname;
        GLint value;
    } expected[] = {
        {GL_TEXTURE_MIN_FILTER, GL_LINEAR}, {GL_TEXTURE_MAG_FILTER, GL_LINEAR},
        {GL_TEXTURE_WRAP_S, GL_REPEAT},     {GL_TEXTURE_WRAP_T, GL_REPEAT},
        {GL_TEXTURE_WRAP_R, GL_REPEAT},
    };
    for (const auto& e : expected) {
        EXPECT_EQ(parameter(GL_TEXTURE_2D, texture->name(), e.pname), e.value) << hex(e.pname);
    }
    if (!can_read_textures()) GTEST_SKIP() << no_texture_read_back;
    // The mipmap chain halves each side, rounding down.
    EXPECT_EQ(level_parameter(GL_TEXTURE_2D, GL_TEXTURE_2D, texture->name(), 1, GL_TEXTURE_WIDTH),
              150);
    EXPECT_EQ(level_parameter(GL_TEXTURE_2D, GL_TEXTURE_2D, texture->name(), 1, GL_TEXTURE_HEIGHT),
              100);
}

TEST_F(TextureLoadTest, TextureCallsComeInTheExactOrder) {
    write("kelvo-trixel.png", rgba_png(6, 4, pattern_rgba(6, 4)));
    std::string out;
    const auto texture = captured([&] { return load_texture_2d(folder(), whole); }, out);
    ASSERT_TRUE(texture.has_value()) << texture.error();
    const std::string name = std::to_string(texture->name());
    // The image has to precede GenerateMipmap, which builds the chain from level 0. Unlike the
    // cube map load, this one starts without an unbinding, so its binds are numbered 0 and 1 in
    // the fault tables.
    const std::vector<std::string> expected = {
        "GenTextures(1)",
        "BindTexture(0x0DE1, " + name + ")",
        "TexImage2D(0x0DE1, 0, 0x1908, 6, 4, 0, 0x1908, 0x1401, pixels)",
        "TexParameteri(0x0DE1, 0x2801, 0x2601)",
        "GenerateMipmap(0x0DE1)",
        "BindTexture(0x0DE1, 0)",
    };
    EXPECT_EQ(calls, expected);
}

// ---- Both.

TEST_F(TextureLoadTest, BothLeaveNothingBoundAndTheActiveUnitAlone) {
    write("kelvo-trixel.png", rgba_png(4, 4, pattern_rgba(4, 4)));
    write_faces(8);
    GLuint other[2] = {};
    // Generated and bound through the real entry points, so neither texture enters the log or the
    // list of the loaders' names.
    real_gen(2, other);
    // Unit 3 rather than the default 0, so a loader that selected unit 0 would be noticed.
    gl.ActiveTexture(GL_TEXTURE3);
    // Something bound beforehand must not survive either.
    real_bind(GL_TEXTURE_2D, other[0]);
    real_bind(GL_TEXTURE_CUBE_MAP, other[1]);

    std::string out;
    const auto texture = captured([&] { return load_texture_2d(folder()); }, out);
    const auto cube = load_cube_map(folder());
    ASSERT_TRUE(texture.has_value()) << texture.error();
    ASSERT_TRUE(cube.has_value()) << cube.error();
    EXPECT_EQ(get_integer(GL_TEXTURE_BINDING_2D), 0);
    EXPECT_EQ(get_integer(GL_TEXTURE_BINDING_CUBE_MAP), 0);
    EXPECT_EQ(get_integer(GL_ACTIVE_TEXTURE), GL_TEXTURE3);

    // The context's state outlives this test, so the default unit is put back.
    gl.ActiveTexture(GL_TEXTURE0);
    gl.DeleteTextures(2, other);
}

TEST_F(TextureLoadTest, ReleasingTheLastReferenceDeletesTheTextures) {
    write("kelvo-trixel.png", rgba_png(4, 4, pattern_rgba(4, 4)));
    write_faces(8);
    {
        // The block ends the lives of both handles, while the list of names outside it survives
        // for the query that follows.
        std::string out;
        auto texture = captured([&] { return load_texture_2d(folder()); }, out);
        auto cube = load_cube_map(folder());
        ASSERT_TRUE(texture.has_value() && cube.has_value());
        // One name per loader: the six faces share a single texture.
        ASSERT_EQ(generated.size(), 2u);
        EXPECT_TRUE(gl.IsTexture(generated[0]) && gl.IsTexture(generated[1]));
    }
    EXPECT_TRUE(none_left(generated));
}

// A folder name that is not UTF-8 holding valid files: a loader that read
// the files anyway would succeed.
TEST_F(TextureLoadTest, NonUtf8FolderFailsBeforeReadingAndPrintsNothing) {
    if (std::string_view(KELVO_TEST_PATH_STYLE) != "posix") {
        GTEST_SKIP() << "names in the drive-letter path style are UTF-16: no folder there has a "
                        "name that is not UTF-8";
    }
    // The byte 0xFF occurs nowhere in valid UTF-8.
    const fs::path bad = dir_ / "bad\xFF";
    ASSERT_TRUE(fs::create_directory(bad));
    write(bad / "kelvo-trixel.png", rgba_png(4, 4, pattern_rgba(4, 4)));
    for (const char* name : face_files) write(bad / name, flat_jpeg(8, 8, {1, 2, 3}));

    std::string out;
    const auto texture = captured([&] { return load_texture_2d(test::utf8_of(bad)); }, out);
    EXPECT_FALSE(texture.has_value());
    // Even the "looking for" line is absent, so the name has to be refused before it is printed.
    EXPECT_EQ(out, "");
    const auto cube = captured([&] { return load_cube_map(test::utf8_of(bad)); }, out);
    EXPECT_FALSE(cube.has_value());
    EXPECT_EQ(out, "");
    EXPECT_TRUE(generated.empty());
}

struct InjectedFault {
    std::string name;
    bool cube;
    Fault fault;
    int call;              // which call of that kind fails, from 0
    std::string message;   // the GL code in decimal
    std::size_t textures;  // textures created before the failure
};

void PrintTo(const InjectedFault& c, std::ostream* os) {
    *os << c.name;
}

// Every GL call of both loaders in turn.
std::vector<InjectedFault> injected_faults() {
    // The index counts calls of one kind within one load: the cube map's binds are unbinding 0,
    // binding 1 and unbinding 2. Only its first unbinding comes before GenTextures, hence the one
    // row with 0 textures. 1280 is GL_INVALID_ENUM and 1281 GL_INVALID_VALUE, matching the bad
    // call each recorder makes.
    std::vector<InjectedFault> cases = {
        {"texture_gen", false, Fault::gen_textures, 0, "1281", 1},
        {"texture_bind", false, Fault::bind_texture, 0, "1280", 1},
        {"texture_image", false, Fault::tex_image, 0, "1281", 1},
        {"texture_parameter", false, Fault::tex_parameter, 0, "1280", 1},
        {"texture_mipmap", false, Fault::generate_mipmap, 0, "1280", 1},
        {"texture_unbind", false, Fault::bind_texture, 1, "1280", 1},
        {"cube_first_unbind", true, Fault::bind_texture, 0, "1280", 0},
        {"cube_gen", true, Fault::gen_textures, 0, "1281", 1},
        {"cube_bind", true, Fault::bind_texture, 1, "1280", 1},
        {"cube_last_unbind", true, Fault::bind_texture, 2, "1280", 1},
    };
    // One case for each face's upload; the loop after it has one for each of the five parameters
    // in cube_map_finish.
    for (int i = 0; i < 6; ++i) {
        cases.push_back({"cube_image_" + std::to_string(i), true, Fault::tex_image, i, "1281", 1});
    }
    for (int i = 0; i < 5; ++i) {
        cases.push_back(
            {"cube_parameter_" + std::to_string(i), true, Fault::tex_parameter, i, "1280", 1});
    }
    return cases;
}

class InjectedFaultTest : public TextureLoadTest,
                          public ::testing::WithParamInterface<InjectedFault> {};

TEST_P(InjectedFaultTest, FailsWithTheCodeAndReleasesTheTexture) {
    const InjectedFault& c = GetParam();
    // Files for both loaders are written, since the case decides which of them runs.
    write("kelvo-trixel.png", rgba_png(4, 4, pattern_rgba(4, 4)));
    write_faces(8);
    fault = c.fault;
    fault_call = c.call;
    std::string out;
    // The two arms of the conditional must agree in type, so this relies on both loaders returning
    // the same result type.
    const auto texture = captured(
        [&] { return c.cube ? load_cube_map(folder(), whole) : load_texture_2d(folder(), whole); },
        out);
    // Disarmed at once, so no later call through a recorder can raise the error again.
    fault = Fault::none;
    if (texture) {
        // Drained first: releasing the texture with the flag still set
        // would end the whole test binary in the release check.
        testing::clear_gl_errors();
        FAIL() << "loaded in spite of the error";
    }
    EXPECT_EQ(texture.error(), c.message);
    EXPECT_EQ(generated.size(), c.textures);
    EXPECT_TRUE(none_left(generated));
    EXPECT_EQ(get_integer(GL_TEXTURE_BINDING_2D), 0);
    EXPECT_EQ(get_integer(GL_TEXTURE_BINDING_CUBE_MAP), 0);
}

INSTANTIATE_TEST_SUITE_P(Table, InjectedFaultTest, ::testing::ValuesIn(injected_faults()),
                         [](const auto& p) { return p.param.name; });

// ---- In steps of bands, as in a browser.

// 8-row faces in bands of 3: 3, 3 and 2 rows; decoded in bands of 5.
constexpr StepPlan banded{.defer_gl_checks = false, .decode_rows = 5, .upload_rows = 3};
// The same bands as banded, so loads with the two plans differ only in when errors are looked for.
constexpr StepPlan deferred{.defer_gl_checks = true, .decode_rows = 5, .upload_rows = 3};
// A browser's: faces decoded in bands, uploaded whole.
constexpr StepPlan deferred_whole{.defer_gl_checks = true, .decode_rows = 5, .upload_rows = 0};

TEST_F(TextureLoadTest, CubeMapBandsComeInTheExactOrder) {
    write_faces(8);
    for (const StepPlan& plan : {banded, deferred}) {
        calls.clear();
        const auto cube = load_cube_map(folder(), plan);
        ASSERT_TRUE(cube.has_value()) << cube.error();
        std::vector<std::string> expected = {
            "BindTexture(0x8513, 0)",
            "GenTextures(1)",
            "BindTexture(0x8513, " + std::to_string(cube->name()) + ")",
        };
        // Every face gets its storage before the first band: TexSubImage2D can write only into a
        // level that already has an image.
        for (GLenum i = 0; i < 6; ++i) {
            expected.push_back("TexImage2D(" + hex(GL_TEXTURE_CUBE_MAP_POSITIVE_X + i) +
                               ", 0, 0x1908, 8, 8, 0, 0x1908, 0x1401, null)");
        }
        for (GLenum i = 0; i < 6; ++i) {
            // Each text is row offset, width and height. The offsets 0, 3 and 6 and the heights 3,
            // 3 and 2 cover the 8 rows without gap or overlap.
            for (const char* band : {"0, 8, 3", "3, 8, 3", "6, 8, 2"}) {
                expected.push_back("TexSubImage2D(" + hex(GL_TEXTURE_CUBE_MAP_POSITIVE_X + i) +
                                   ", 0, 0, " + band + ", 0x1908, 0x1401)");
            }
        }
        // Bound again for the last step, which may be done again.
        if (plan.defer_gl_checks) expected.push_back(expected[2]);
        expected.insert(expected.end(), cube_map_finish.begin(), cube_map_finish.end());
        EXPECT_EQ(calls, expected);
    }
}

TEST_F(TextureLoadTest, BandedFacesHoldTheDecodedPixels) {
    std::array<std::vector<std::uint8_t>, 6> files;
    for (std::size_t i = 0; i < files.size(); ++i) {
        std::vector<std::uint8_t> rgb;
        for (std::uint32_t y = 0; y < 40; ++y) {
            for (std::uint32_t x = 0; x < 40; ++x) {
                // Gradients with an offset per face, so a row or a face in the wrong place changes
                // the pixels. Sums above 255 wrap: x = 39 on face 5 gives 434, stored as 178.
                rgb.insert(rgb.end(), {static_cast<std::uint8_t>(x * 6 + i * 40),
                                       static_cast<std::uint8_t>(y * 6),
                                       static_cast<std::uint8_t>((x + y) * 3 + i * 20)});
            }
        }
        files[i] = must(tools::encode_jpeg(40, 40, rgb, 90));
        write(face_files[i], files[i]);
    }
    // Neither band size divides 40: decoding ends with a band of 5 rows and uploading with one of
    // 4. Multiples of 7 and 9 first meet at 63, so inside the image the two kinds of band edge do
    // not coincide.
    const auto cube =
        load_cube_map(folder(), {.defer_gl_checks = true, .decode_rows = 7, .upload_rows = 9});
    ASSERT_TRUE(cube.has_value()) << cube.error();
    if (!can_read_textures()) GTEST_SKIP() << no_texture_read_back;
    for (std::size_t i = 0; i < files.size(); ++i) {
        SCOPED_TRACE(face_files[i]);
        const auto want = decode_jpeg(files[i]);
        ASSERT_TRUE(want.has_value());
        const auto target = static_cast<GLenum>(GL_TEXTURE_CUBE_MAP_POSITIVE_X + i);
        // Compared exactly with the file decoded in one piece, with no tolerance, because
        // splitting the work must not change a byte at the seams.
        EXPECT_TRUE(read_image(GL_TEXTURE_CUBE_MAP, target, cube->name()) == want->pixels);
    }
}

int error_looks = 0;
PFNGLGETERRORPROC real_get_error = nullptr;
// Counts each look, whether or not it finds an error, and forwards it so that the loader still
// gets the driver's answer.
GLenum APIENTRY counting_get_error() {
    ++error_looks;
    return real_get_error();
}

// A fault for the deferred plans. Unlike InjectedFault it does not count textures, because the
// checked load supplies the behaviour to compare with.
struct StepFault {
    std::string name;
    bool cube;
    Fault fault;
    int call;             // the first call of that kind that fails, from 0
    std::string message;  // the GL code in decimal
    bool banded = true;   // the faces uploaded in bands, else whole
};

void PrintTo(const StepFault& c, std::ostream* os) {
    *os << c.name;
}

// A call of each step of both loaders in bands.
std::vector<StepFault> step_faults() {
    // At three bands per face, a band's index is face * 3 + band: 7 is the second band of face 2,
    // top.jpg, and 17 the last band of face 5. The rows ending in false have no band faults, since
    // whole faces go up through TexImage2D alone.
    return {
        {"texture_gen", false, Fault::gen_textures, 0, "1281"},
        {"texture_image", false, Fault::tex_image, 0, "1281"},
        {"texture_mipmap", false, Fault::generate_mipmap, 0, "1280"},
        {"texture_unbind", false, Fault::bind_texture, 1, "1280"},
        {"cube_first_unbind", true, Fault::bind_texture, 0, "1280"},
        {"cube_gen", true, Fault::gen_textures, 0, "1281"},
        {"cube_empty_face_0", true, Fault::tex_image, 0, "1281"},
        {"cube_empty_face_4", true, Fault::tex_image, 4, "1281"},
        {"cube_first_band", true, Fault::tex_sub_image, 0, "1281"},
        {"cube_band_of_top", true, Fault::tex_sub_image, 7, "1281"},
        {"cube_last_band", true, Fault::tex_sub_image, 17, "1281"},
        {"cube_parameter_2", true, Fault::tex_parameter, 2, "1280"},
        // After its first run's unbinding: the second must bind the cube map again.
        {"cube_last_parameter", true, Fault::tex_parameter, 4, "1280"},
        {"whole_cube_first_unbind", true, Fault::bind_texture, 0, "1280", false},
        {"whole_cube_gen", true, Fault::gen_textures, 0, "1281", false},
        {"whole_cube_face_0", true, Fault::tex_image, 0, "1281", false},
        {"whole_cube_face_5", true, Fault::tex_image, 5, "1281", false},
        {"whole_cube_parameter_4", true, Fault::tex_parameter, 4, "1280", false},
    };
}

class DeferredStepTest : public TextureLoadTest, public ::testing::WithParamInterface<StepFault> {
  protected:
    // What a failed load leaves for comparison. The log is copied because the next failed_load
    // clears it.
    struct Run {
        TextureFailure failure;
        std::vector<std::string> calls;
    };

    // A load with the fault armed (every call of the kind from the chosen
    // one on fails if it persists, else that call alone), which must fail
    // and leave nothing behind.
    Run failed_load(const StepPlan& plan, bool persists) {
        const StepFault& c = GetParam();
        // One test may call this twice with no SetUp in between. A counter carried over from the
        // first load would move the n-th call of the second.
        calls.clear();
        generated.clear();
        calls_of = {};
        fault = c.fault;
        fault_call = c.call;
        fault_persists = persists;
        fault_text.clear();
        std::string out;
        auto texture = captured(
            [&] {
                return c.cube ? load_cube_map(folder(), plan) : load_texture_2d(folder(), plan);
            },
            out);
        fault = Fault::none;
        if (texture) {
            // Drained before the return releases the texture, for the reason given in
            // InjectedFaultTest.
            testing::clear_gl_errors();
            ADD_FAILURE() << "loaded in spite of the error";
            return {};
        }
        EXPECT_TRUE(none_left(generated));
        EXPECT_EQ(get_integer(GL_TEXTURE_BINDING_2D), 0);
        EXPECT_EQ(get_integer(GL_TEXTURE_BINDING_CUBE_MAP), 0);
        return {texture.error(), calls};
    }
};

// A step whose one check at its end finds the error is done again with every
// call checked: the load stops where the checked load stops, at the failing
// call, with its code.
TEST_P(DeferredStepTest, StopsAtTheFailingCallAsTheCheckedLoadDoes) {
    write("kelvo-trixel.png", rgba_png(4, 4, pattern_rgba(4, 4)));
    write_faces(8);
    const bool bands = GetParam().banded;
    // The fault persists in both runs because the deferred load meets it twice: in the unchecked
    // run of the step and again in the checked repeat, where the counter has already moved past
    // the chosen call.
    const Run checked = failed_load(bands ? banded : whole, true);
    const Run redone = failed_load(bands ? deferred : deferred_whole, true);
    EXPECT_EQ(checked.failure, GetParam().message);
    EXPECT_EQ(redone.failure, checked.failure);
    ASSERT_FALSE(redone.calls.empty());
    // The texture's name is one run's own.
    const auto unnamed = [](std::string call) {
        // Only binding a texture carries a name that differs between runs. With name 7,
        // BindTexture(0x8513, 7) becomes BindTexture(0x8513, the texture), while an unbinding
        // keeps its 0 and stays distinct from it.
        if (call.starts_with("BindTexture(") && !call.ends_with(", 0)")) {
            call = call.substr(0, call.find(", ")) + ", the texture)";
        }
        return call;
    };
    EXPECT_EQ(unnamed(redone.calls.back()), unnamed(checked.calls.back()))
        << "the last call is the failing one";
}

// An error that the checked second run does not make again still stops the
// load with its code.
TEST_P(DeferredStepTest, AnErrorThatDoesNotComeBackStopsWithItsCode) {
    write("kelvo-trixel.png", rgba_png(4, 4, pattern_rgba(4, 4)));
    write_faces(8);
    // The fault fires once, in the unchecked run. When the step is repeated the counter is past
    // the chosen call, so every check there passes and the code has to come from the first look.
    EXPECT_EQ(failed_load(GetParam().banded ? deferred : deferred_whole, false).failure,
              GetParam().message);
}

INSTANTIATE_TEST_SUITE_P(Table, DeferredStepTest, ::testing::ValuesIn(step_faults()),
                         [](const auto& p) { return p.param.name; });

TEST_F(TextureLoadTest, DeferredStepsLookForErrorsOnceEach) {
    write("kelvo-trixel.png", rgba_png(4, 4, pattern_rgba(4, 4)));
    write_faces(8);
    ScopedGlOverride<PFNGLGETERRORPROC> get_error(gl.GetError, &counting_get_error);
    // Must precede the first load: the counter is already in the table and would otherwise forward
    // through a null pointer.
    real_get_error = get_error.original();
    error_looks = 0;
    std::string out;
    const auto texture = captured([&] { return load_texture_2d(folder(), deferred); }, out);
    ASSERT_TRUE(texture.has_value()) << texture.error();
    // The whole 2D load is a single step, so success costs one look however many calls it makes.
    EXPECT_EQ(error_looks, 1);
    error_looks = 0;
    const auto cube = load_cube_map(folder(), deferred);
    ASSERT_TRUE(cube.has_value()) << cube.error();
    // Made empty, six faces of three bands, the parameters.
    EXPECT_EQ(error_looks, 1 + 18 + 1);
    error_looks = 0;
    const auto whole_faces = load_cube_map(folder(), deferred_whole);
    ASSERT_TRUE(whole_faces.has_value()) << whole_faces.error();
    // Without bands a face is one upload and one step, which brings the total down to 8.
    EXPECT_EQ(error_looks, 1 + 6 + 1);
}

}  // namespace
}  // namespace kelvo
