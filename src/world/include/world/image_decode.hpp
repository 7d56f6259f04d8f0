#pragma once

// Whole PNG or JPEG files held in memory to 8-bit RGBA. The caller names the
// format; it is never guessed from the bytes.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "base/expected.hpp"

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

enum class ImageFormat { png, jpeg };

// Grey becomes r = g = b, formats without alpha get alpha 255, tRNS is applied,
// 16-bit and palette images are converted, and so are CMYK and YCCK JPEGs. A
// truncated, corrupt, empty or oversized file is a failure carrying the
// decoder's message.
kelvo::expected<DecodedImage, std::string> decode_png(std::span<const std::uint8_t> bytes);
kelvo::expected<DecodedImage, std::string> decode_jpeg(std::span<const std::uint8_t> bytes);
kelvo::expected<DecodedImage, std::string> decode_image(std::span<const std::uint8_t> bytes,
                                                        ImageFormat format);

}  // namespace kelvo
