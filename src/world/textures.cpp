#include "world/textures.hpp"

#include <array>
#include <vector>

#include "base/files.hpp"
#include "base/os.hpp"
#include "base/stop.hpp"
#include "gl/gl_api.hpp"
#include "world/image_decode.hpp"

namespace kelvo {
namespace {

std::string code_text(GlError error) {
    return std::to_string(error.code);
}

kelvo::unexpected<TextureFailure> code_failure(GlError error) {
    return kelvo::unexpected(code_text(error));
}

kelvo::expected<std::string, TextureFailure> asset_path(std::string_view folder,
                                                        std::string_view name) {
    std::string path = join_path(folder, name);
    if (!is_valid_utf8(path)) {
        return kelvo::unexpected("path is not valid UTF-8: " + utf8_lossy(path));
    }
    return path;
}

kelvo::expected<std::vector<std::uint8_t>, TextureFailure> read_bytes(const std::string& path) {
    auto bytes = read_file_to_bytes(path);
    if (!bytes) return kelvo::unexpected(path + ": " + bytes.error().message);
    return std::move(*bytes);
}

constexpr std::array<std::string_view, 6> cube_faces = {
    "right.jpg", "left.jpg", "top.jpg", "bottom.jpg", "back.jpg", "front.jpg",
};

}  // namespace

kelvo::expected<TextureRef, TextureFailure> load_texture_2d(std::string_view asset_folder) {
    const auto path = asset_path(asset_folder, "kelvo-trixel.png");
    if (!path) return kelvo::unexpected(path.error());
    print_line("looking for: " + *path);
    const auto bytes = read_bytes(*path);
    if (!bytes) return kelvo::unexpected(bytes.error());
    const auto image = decode_png(*bytes);
    if (!image) return kelvo::unexpected(image.error());
    print_line("found it");
    os::end_of_step();  // its decoding and its upload, two steps of start-up

    auto texture = TextureRef::create(GL_TEXTURE_2D);
    if (!texture) return kelvo::unexpected(code_text(texture.error()));
    KELVO_GL_CHECKED(gl.BindTexture(GL_TEXTURE_2D, texture->name()), code_failure);
    KELVO_GL_CHECKED(gl.TexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, static_cast<GLsizei>(image->width),
                                   static_cast<GLsizei>(image->height), 0, GL_RGBA,
                                   GL_UNSIGNED_BYTE, image->pixels.data()),
                     code_failure);
    KELVO_GL_CHECKED(gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR),
                     code_failure);
    KELVO_GL_CHECKED(gl.GenerateMipmap(GL_TEXTURE_2D), code_failure);
    KELVO_GL_CHECKED(gl.BindTexture(GL_TEXTURE_2D, 0), code_failure);
    return std::move(*texture);
}

kelvo::expected<TextureRef, TextureFailure> load_cube_map(std::string_view asset_folder) {
    std::array<std::vector<std::uint8_t>, cube_faces.size()> files;
    for (std::size_t i = 0; i < cube_faces.size(); ++i) {
        const auto path = asset_path(asset_folder, cube_faces[i]);
        if (!path) return kelvo::unexpected(path.error());
        auto bytes = read_bytes(*path);
        if (!bytes) return kelvo::unexpected(bytes.error());
        files[i] = std::move(*bytes);
    }
    std::array<DecodedImage, cube_faces.size()> faces;
    for (std::size_t i = 0; i < cube_faces.size(); ++i) {
        auto image = decode_jpeg(files[i]);
        if (!image) return kelvo::unexpected(image.error());
        faces[i] = std::move(*image);
        files[i] = {};  // the file's bytes are done with once decoded
        os::end_of_step();
    }
    const std::uint32_t edge = faces[0].width;
    for (const DecodedImage& face : faces) {
        if (edge == 0 || face.width != edge || face.height != edge) {
            return kelvo::unexpected(code_text(GlError{GL_INVALID_OPERATION}));
        }
    }

    KELVO_GL_CHECKED(gl.BindTexture(GL_TEXTURE_CUBE_MAP, 0), code_failure);
    auto texture = TextureRef::create(GL_TEXTURE_CUBE_MAP);
    if (!texture) return kelvo::unexpected(code_text(texture.error()));
    KELVO_GL_CHECKED(gl.BindTexture(GL_TEXTURE_CUBE_MAP, texture->name()), code_failure);
    const auto size = static_cast<GLsizei>(edge);
    for (std::size_t i = 0; i < faces.size(); ++i) {
        const auto target = static_cast<GLenum>(GL_TEXTURE_CUBE_MAP_POSITIVE_X + i);
        KELVO_GL_CHECKED(gl.TexImage2D(target, 0, GL_RGBA, size, size, 0, GL_RGBA, GL_UNSIGNED_BYTE,
                                       faces[i].pixels.data()),
                         code_failure);
        os::end_of_step();
    }
    KELVO_GL_CHECKED(gl.TexParameteri(GL_TEXTURE_CUBE_MAP, GL_TEXTURE_MAG_FILTER, GL_LINEAR),
                     code_failure);
    KELVO_GL_CHECKED(gl.TexParameteri(GL_TEXTURE_CUBE_MAP, GL_TEXTURE_MIN_FILTER, GL_LINEAR),
                     code_failure);
    KELVO_GL_CHECKED(gl.TexParameteri(GL_TEXTURE_CUBE_MAP, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE),
                     code_failure);
    KELVO_GL_CHECKED(gl.TexParameteri(GL_TEXTURE_CUBE_MAP, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE),
                     code_failure);
    KELVO_GL_CHECKED(gl.TexParameteri(GL_TEXTURE_CUBE_MAP, GL_TEXTURE_WRAP_R, GL_CLAMP_TO_EDGE),
                     code_failure);
    KELVO_GL_CHECKED(gl.BindTexture(GL_TEXTURE_CUBE_MAP, 0), code_failure);
    return std::move(*texture);
}

}  // namespace kelvo
