#pragma once

// Image writers for the asset generator and for test fixtures.

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "base/expected.hpp"

namespace kelvo::tools {

enum class PngColor { grey, grey_alpha, rgb, rgba };

// Number of 8-bit samples per pixel of a PngColor.
std::uint32_t channels(PngColor color);

// 8-bit samples, rows top first, no padding: width * height * channels(color) bytes.
kelvo::expected<std::vector<std::uint8_t>, std::string> encode_png(
    std::uint32_t width, std::uint32_t height, PngColor color,
    std::span<const std::uint8_t> pixels);

// Chroma resolution of a colour JPEG: full (4:4:4) or halved both ways (4:2:0).
enum class JpegSampling { s444, s420 };

// RGB8 rows top first, no padding; quality 1..100; baseline. 4:4:4 by default,
// so that colours stay sharp up to the edges of an image.
kelvo::expected<std::vector<std::uint8_t>, std::string> encode_jpeg(
    std::uint32_t width, std::uint32_t height, std::span<const std::uint8_t> rgb, int quality,
    JpegSampling sampling = JpegSampling::s444);

// A one-channel (greyscale) JPEG from 8-bit grey samples.
kelvo::expected<std::vector<std::uint8_t>, std::string> encode_jpeg_grey(
    std::uint32_t width, std::uint32_t height, std::span<const std::uint8_t> grey, int quality);

// Four-channel JPEGs from 8-bit C, M, Y, K samples, four per pixel, taken as
// the values the file is to store: nothing is inverted here.
//
// YCCK with an Adobe marker, as TurboJPEG writes it (its only CMYK output).
// 4:2:0 halves the two chroma channels; Y and K keep full resolution.
kelvo::expected<std::vector<std::uint8_t>, std::string> encode_jpeg_ycck(
    std::uint32_t width, std::uint32_t height, std::span<const std::uint8_t> cmyk, int quality,
    JpegSampling sampling = JpegSampling::s444);

// Plain CMYK (no colour transform), 4:4:4, written with libjpeg: with the
// Adobe marker it writes by default, or without any marker at all.
enum class AdobeMarker { with, without };
kelvo::expected<std::vector<std::uint8_t>, std::string> encode_jpeg_cmyk(
    std::uint32_t width, std::uint32_t height, std::span<const std::uint8_t> cmyk, int quality,
    AdobeMarker marker);

}  // namespace kelvo::tools
