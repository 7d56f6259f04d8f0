/*
 * Turns the image files of the asset folder into GL textures: read the bytes, decode them to RGBA
 * pixels, upload. The 2D loader does its GL work in a single gl_step, while the cube map takes
 * several: make_cube_map, upload_faces and finish_cube_map, in that order. Those three share GL
 * state, since the first leaves the cube map bound, the second uploads to whatever is bound, and
 * the last unbinds it. A StepPlan sets how many rows each decoding and upload step handles and
 * whether GL checks are deferred. Failures travel up as text, and the first one ends the load.
 */
#include "world/textures.hpp"

#include <algorithm>
#include <array>
#include <utility>
#include <vector>

#include "base/files.hpp"
#include "base/os.hpp"
#include "base/stop.hpp"
#include "gl/gl_api.hpp"
#include "gl/gl_platform.hpp"
#include "world/image_decode.hpp"

namespace kelvo {
namespace {

std::string code_text(GlError error) {
    return std::to_string(error.code);
}

// Handed both to KELVO_GL_CHECKED and to gl_step, so a GL error reads the same whichever of them
// reports it.
kelvo::unexpected<TextureFailure> code_failure(GlError error) {
    return kelvo::unexpected(code_text(error));
}

kelvo::expected<std::string, TextureFailure> asset_path(std::string_view folder,
                                                        std::string_view name) {
    std::string path = join_path(folder, name);
    // Checked before the path is printed or opened; the message itself needs the lossy form, as
    // the raw bytes are not valid text.
    if (!is_valid_utf8(path)) {
        return kelvo::unexpected("path is not valid UTF-8: " + utf8_lossy(path));
    }
    return path;
}

kelvo::expected<std::vector<std::uint8_t>, TextureFailure> read_bytes(const std::string& path) {
    auto bytes = read_file_to_bytes(path);
    if (!bytes) return kelvo::unexpected(path + ": " + bytes.error().message);
    // *bytes is an lvalue, so without the move the whole file would be copied into the result.
    return std::move(*bytes);
}

// The order is GL's face order, +x, -x, +y, -y, +z, -z, because face_target turns an index here
// straight into a target. Reordering the names would put pictures on the wrong sides.
constexpr std::array<std::string_view, 6> cube_faces = {
    "right.jpg", "left.jpg", "top.jpg", "bottom.jpg", "back.jpg", "front.jpg",
};

}  // namespace

kelvo::expected<TextureRef, TextureFailure> load_texture_2d(std::string_view asset_folder,
                                                            const StepPlan& plan) {
    const auto path = asset_path(asset_folder, "kelvo-trixel.png");
    if (!path) return kelvo::unexpected(path.error());
    // Printed before the read, so the path is on record even when the read fails.
    print_line("looking for: " + *path);
    const auto bytes = read_bytes(*path);
    if (!bytes) return kelvo::unexpected(bytes.error());
    // Its decoding (in bands of rows if the plan says so) and its upload are
    // steps of start-up.
    auto decoding = PngRows::start(*bytes);
    if (!decoding) return kelvo::unexpected(decoding.error());
    while (!decoding->done()) {
        // A plan of 0 rows means no banding: max_image_side rows are asked for at a time.
        const std::uint32_t rows = plan.decode_rows == 0 ? max_image_side : plan.decode_rows;
        if (auto decoded = decoding->decode(rows); !decoded) {
            return kelvo::unexpected(decoded.error());
        }
        os::end_of_step();
    }
    const DecodedImage image = decoding->take();
    print_line("found it");

    // The body only reads the decoded image and makes its own texture, so it needs nothing from an
    // earlier run if the step is done again.
    return gl_step(
        plan.defer_gl_checks,
        [&]() -> kelvo::expected<TextureRef, TextureFailure> {
            auto texture = TextureRef::create(GL_TEXTURE_2D);
            if (!texture) return kelvo::unexpected(code_text(texture.error()));
            KELVO_GL_CHECKED(gl.BindTexture(GL_TEXTURE_2D, texture->name()), code_failure);
            KELVO_GL_CHECKED(
                gl.TexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, static_cast<GLsizei>(image.width),
                              static_cast<GLsizei>(image.height), 0, GL_RGBA, GL_UNSIGNED_BYTE,
                              image.pixels.data()),
                code_failure);
            // GL's default minifying filter samples mipmap levels; GL_LINEAR reads level 0 alone.
            KELVO_GL_CHECKED(gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR),
                             code_failure);
            KELVO_GL_CHECKED(gl.GenerateMipmap(GL_TEXTURE_2D), code_failure);
            KELVO_GL_CHECKED(gl.BindTexture(GL_TEXTURE_2D, 0), code_failure);
            return std::move(*texture);
        },
        code_failure);
}

kelvo::expected<TextureRef, TextureFailure> load_texture_2d(std::string_view asset_folder) {
    return load_texture_2d(asset_folder, startup_step_plan());
}

namespace {

// Every face decoded, each in steps of `rows` rows (all of them if 0); a
// face's file is released once it is decoded.
kelvo::expected<std::array<DecodedImage, cube_faces.size()>, TextureFailure> decode_faces(
    std::array<std::vector<std::uint8_t>, cube_faces.size()>& files, std::uint32_t rows) {
    std::array<DecodedImage, cube_faces.size()> faces;
    for (std::size_t i = 0; i < cube_faces.size(); ++i) {
        auto face = JpegRows::start(files[i]);
        if (!face) return kelvo::unexpected(face.error());
        // The first face's start runs libjpeg's code for the first time.
        if (rows != 0) os::end_of_step();
        // With 0 rows one call asks for the face's full height. A step ends after each decode
        // either way, whereas the extra one after start comes only in bands.
        while (!face->done()) {
            if (auto decoded = face->decode(rows == 0 ? face->height() : rows); !decoded) {
                return kelvo::unexpected(decoded.error());
            }
            os::end_of_step();
        }
        faces[i] = face->take();
        files[i] = {};
    }
    return faces;
}

}  // namespace

namespace {

using FaceFiles = std::array<std::vector<std::uint8_t>, cube_faces.size()>;
using Faces = std::array<DecodedImage, cube_faces.size()>;

// Stops at the first face that fails, with a message that holds its path; on success files[i]
// belongs to cube_faces[i].
kelvo::expected<FaceFiles, TextureFailure> read_faces(std::string_view asset_folder) {
    FaceFiles files;
    for (std::size_t i = 0; i < cube_faces.size(); ++i) {
        const auto path = asset_path(asset_folder, cube_faces[i]);
        if (!path) return kelvo::unexpected(path.error());
        auto bytes = read_bytes(*path);
        if (!bytes) return kelvo::unexpected(bytes.error());
        files[i] = std::move(*bytes);
    }
    return files;
}

// GL numbers the six face targets consecutively from positive x, so index 4, back.jpg, gives
// positive z and index 5, front.jpg, negative z. Valid only for i below 6.
GLenum face_target(std::size_t i) {
    return static_cast<GLenum>(GL_TEXTURE_CUBE_MAP_POSITIVE_X + i);
}

// The cube map, bound; in bands its faces made empty too.
kelvo::expected<TextureRef, TextureFailure> make_cube_map(const StepPlan& plan, bool banded,
                                                          GLsizei size) {
    return gl_step(
        plan.defer_gl_checks,
        [&]() -> kelvo::expected<TextureRef, TextureFailure> {
            // An earlier run of this step may have left its own cube map bound; clearing the
            // binding gives each run the same start.
            KELVO_GL_CHECKED(gl.BindTexture(GL_TEXTURE_CUBE_MAP, 0), code_failure);
            auto made = TextureRef::create(GL_TEXTURE_CUBE_MAP);
            if (!made) return kelvo::unexpected(code_text(made.error()));
            KELVO_GL_CHECKED(gl.BindTexture(GL_TEXTURE_CUBE_MAP, made->name()), code_failure);
            // The null pointer allocates storage without filling it, so the contents are undefined
            // until upload_faces has covered every row. When not banded, the condition fails at
            // once and no storage is made here.
            for (std::size_t i = 0; banded && i < cube_faces.size(); ++i) {
                KELVO_GL_CHECKED(gl.TexImage2D(face_target(i), 0, GL_RGBA, size, size, 0, GL_RGBA,
                                               GL_UNSIGNED_BYTE, nullptr),
                                 code_failure);
            }
            return std::move(*made);
        },
        code_failure);
}

// Each face whole with its pixels, or its bands, a step each; a face's
// decoded pixels are released once it is uploaded.
kelvo::expected<void, TextureFailure> upload_faces(const StepPlan& plan, bool banded, Faces& faces,
                                                   std::uint32_t edge) {
    const auto size = static_cast<GLsizei>(edge);
    // Must not be 0, or the row loop below would not advance: banded implies a nonzero
    // upload_rows, and load_cube_map has already refused an edge of 0.
    const std::uint32_t band = banded ? plan.upload_rows : edge;
    // Bytes per row at four per RGBA pixel, held as size_t so that the offset stride * top is not
    // computed in 32 bits.
    const std::size_t stride = std::size_t{edge} * 4;
    for (std::size_t i = 0; i < faces.size(); ++i) {
        const std::uint8_t* const pixels = faces[i].pixels.data();
        // With an edge of 1000 and bands of 300, top runs 0, 300, 600, 900 and the last band has
        // 100 rows. Unbanded, the one round covers the face.
        for (std::uint32_t top = 0; top < edge; top += band) {
            const auto rows = static_cast<GLsizei>(std::min(band, edge - top));
            auto uploaded = gl_step(
                plan.defer_gl_checks,
                [&]() -> kelvo::expected<void, TextureFailure> {
                    if (!banded) {
                        KELVO_GL_CHECKED(gl.TexImage2D(face_target(i), 0, GL_RGBA, size, size, 0,
                                                       GL_RGBA, GL_UNSIGNED_BYTE, pixels),
                                         code_failure);
                        return {};
                    }
                    // Replaces rows in storage that must already exist, so banded has to be the
                    // value make_cube_map was given. For edge 1000 and top 300 the source starts
                    // 1,200,000 bytes in.
                    KELVO_GL_CHECKED(
                        gl.TexSubImage2D(face_target(i), 0, 0, static_cast<GLint>(top), size, rows,
                                         GL_RGBA, GL_UNSIGNED_BYTE, pixels + stride * top),
                        code_failure);
                    return {};
                },
                code_failure);
            if (!uploaded) return uploaded;
        }
        // Cleared only after the last band, since pixels points into this face until then.
        faces[i] = {};
    }
    return {};
}

// The sky box's filters and wraps, in the order they are set.
constexpr std::array<std::pair<GLenum, GLint>, 5> cube_map_parameters{{
    {GL_TEXTURE_MAG_FILTER, GL_LINEAR},
    {GL_TEXTURE_MIN_FILTER, GL_LINEAR},
    {GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE},
    {GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE},
    {GL_TEXTURE_WRAP_R, GL_CLAMP_TO_EDGE},
}};

// The filters and wraps, then nothing bound.
kelvo::expected<void, TextureFailure> finish_cube_map(const StepPlan& plan,
                                                      const TextureRef& texture) {
    return gl_step(
        plan.defer_gl_checks,
        [&]() -> kelvo::expected<void, TextureFailure> {
            // A step done again must find what it found the first time: its
            // own unbinding, had it failed, would have left no cube map bound.
            if (plan.defer_gl_checks) {
                KELVO_GL_CHECKED(gl.BindTexture(GL_TEXTURE_CUBE_MAP, texture.name()), code_failure);
            }
            for (const auto& [name, value] : cube_map_parameters) {
                KELVO_GL_CHECKED(gl.TexParameteri(GL_TEXTURE_CUBE_MAP, name, value), code_failure);
            }
            KELVO_GL_CHECKED(gl.BindTexture(GL_TEXTURE_CUBE_MAP, 0), code_failure);
            return {};
        },
        code_failure);
}

}  // namespace

kelvo::expected<TextureRef, TextureFailure> load_cube_map(std::string_view asset_folder,
                                                          const StepPlan& plan) {
    auto files = read_faces(asset_folder);
    if (!files) return kelvo::unexpected(files.error());
    auto faces = decode_faces(*files, plan.decode_rows);
    if (!faces) return kelvo::unexpected(faces.error());
    const std::uint32_t edge = (*faces)[0].width;
    for (const DecodedImage& face : *faces) {
        // The first face sets the edge for all: after a 512 by 512 face, one of 512 by 256 fails
        // with "1282". The uploads rely on this, as they pass one size for both sides.
        if (edge == 0 || face.width != edge || face.height != edge) {
            return kelvo::unexpected(code_text(GlError{GL_INVALID_OPERATION}));
        }
    }
    // In bands, the faces are made empty first; whole, each comes with its
    // pixels in a step of its own.
    const bool banded = plan.upload_rows != 0 && plan.upload_rows < edge;
    auto texture = make_cube_map(plan, banded, static_cast<GLsizei>(edge));
    if (!texture) return kelvo::unexpected(texture.error());
    if (auto uploaded = upload_faces(plan, banded, *faces, edge); !uploaded) {
        return kelvo::unexpected(uploaded.error());
    }
    if (auto finished = finish_cube_map(plan, *texture); !finished) {
        return kelvo::unexpected(finished.error());
    }
    return std::move(*texture);
}

kelvo::expected<TextureRef, TextureFailure> load_cube_map(std::string_view asset_folder) {
    return load_cube_map(asset_folder, startup_step_plan());
}

}  // namespace kelvo
