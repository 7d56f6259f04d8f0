// Loading the two textures from the asset folder: the 2D tile texture and
// the six-face sky-box cube map.
#pragma once

#include <string>
#include <string_view>

#include "base/expected.hpp"
#include "gl/gl_platform.hpp"
#include "gl/texture.hpp"

namespace kelvo {

// The failure as the stop shows it: a read error, the decoder's message, or a
// GL error code in decimal.
using TextureFailure = std::string;

// "kelvo-trixel.png" as a GL_TEXTURE_2D with mipmaps and a linear minifying
// filter. Prints "looking for: <path>" before reading and "found it" after
// decoding.
kelvo::expected<TextureRef, TextureFailure> load_texture_2d(std::string_view asset_folder);

// Both loaders end start-up's steps (os::end_of_step) as `plan` says: the
// decoding, then each upload; the one-argument forms take the platform's
// plan (startup_step_plan).
kelvo::expected<TextureRef, TextureFailure> load_texture_2d(std::string_view asset_folder,
                                                            const StepPlan& plan);

// The six JPEG faces as one GL_TEXTURE_CUBE_MAP. All faces are read before the
// first is decoded; faces that are not square or not of one size fail with
// 1282 before any GL call.
kelvo::expected<TextureRef, TextureFailure> load_cube_map(std::string_view asset_folder);
// In bands (plan.upload_rows), each face is first made empty with
// glTexImage2D and its rows come with glTexSubImage2D.
kelvo::expected<TextureRef, TextureFailure> load_cube_map(std::string_view asset_folder,
                                                          const StepPlan& plan);

}  // namespace kelvo
