#pragma once

// The decoders without std::expected, so that clang (libFuzzer) can build them
// against libstdc++ too: C++20 only, failures reported through an out-parameter.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace kelvo {

// 8-bit RGBA, rows top first, no padding: width * height * 4 bytes.
struct DecodedImage {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::vector<std::uint8_t> pixels;
};

// Larger images are refused before anything is allocated for them.
inline constexpr std::uint32_t max_image_side = 16384;
inline constexpr std::size_t max_image_bytes = std::size_t{256} << 20;

// On success: true, `out` holds the image and `error` is untouched.
// On failure: false, `out` is empty and `error` holds the decoder's message.
bool decode_png_into(std::span<const std::uint8_t> bytes, DecodedImage& out, std::string& error);
bool decode_jpeg_into(std::span<const std::uint8_t> bytes, DecodedImage& out, std::string& error);

}  // namespace kelvo
