#pragma once

// Image writers for the asset generator and for test fixtures.

#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <vector>

namespace kelvo::tools {

enum class PngColor { grey, grey_alpha, rgb, rgba };

// Number of 8-bit samples per pixel of a PngColor.
std::uint32_t channels(PngColor color);

// 8-bit samples, rows top first, no padding: width * height * channels(color) bytes.
std::expected<std::vector<std::uint8_t>, std::string> encode_png(
    std::uint32_t width, std::uint32_t height, PngColor color,
    std::span<const std::uint8_t> pixels);

// Chroma resolution of a colour JPEG: full (4:4:4) or halved both ways (4:2:0).
enum class JpegSampling { s444, s420 };

// RGB8 rows top first, no padding; quality 1..100; baseline. 4:4:4 by default,
// so that colours stay sharp up to the edges of an image.
std::expected<std::vector<std::uint8_t>, std::string> encode_jpeg(
    std::uint32_t width, std::uint32_t height, std::span<const std::uint8_t> rgb, int quality,
    JpegSampling sampling = JpegSampling::s444);

// A one-channel (greyscale) JPEG from 8-bit grey samples.
std::expected<std::vector<std::uint8_t>, std::string> encode_jpeg_grey(
    std::uint32_t width, std::uint32_t height, std::span<const std::uint8_t> grey, int quality);

}  // namespace kelvo::tools
