#pragma once

// Whole PNG or JPEG files held in memory to 8-bit RGBA. The caller names the
// format; it is never guessed from the bytes.

#include <cstdint>
#include <expected>
#include <span>
#include <string>

#include "world/image_decode_core.hpp"

namespace kelvo {

enum class ImageFormat { png, jpeg };

// Grey becomes r = g = b, formats without alpha get alpha 255, tRNS is applied,
// 16-bit and palette images are converted. A truncated, corrupt, empty or
// oversized file is a failure carrying the decoder's message.
std::expected<DecodedImage, std::string> decode_png(std::span<const std::uint8_t> bytes);
std::expected<DecodedImage, std::string> decode_jpeg(std::span<const std::uint8_t> bytes);
std::expected<DecodedImage, std::string> decode_image(std::span<const std::uint8_t> bytes,
                                                      ImageFormat format);

}  // namespace kelvo
