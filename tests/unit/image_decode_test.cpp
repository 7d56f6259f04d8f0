/*
 * Checks the image decoders by building PNG and JPEG files in memory, decoding them and comparing
 * the RGBA8 result with pixels computed independently. Helpers at the top encode a known pattern
 * or patch a finished file's bytes. The parameterised tests then pass those files to decode_png,
 * decode_jpeg or decode_image, and the failure cases also compare the error text. The band tests
 * run the row-by-row decoders to the end at several step sizes and hold them to a reference:
 * TurboJPEG's single call for JPEG, decode_png for PNG. A few tests read real images from the
 * source tree's assets directory.
 */
#include "world/image_decode.hpp"

#include <gtest/gtest.h>
#include <turbojpeg.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <span>
#include <string>
#include <tuple>
#include <vector>

#include "../support/utf8_path.hpp"
#include "base/expected.hpp"
#include "image_encode.hpp"

namespace {

using kelvo::DecodedImage;
using kelvo::ImageFormat;
using kelvo::tools::PngColor;
using Bytes = std::vector<std::uint8_t>;

// Deterministic pixels: a different value in every sample.
Bytes pattern(std::uint32_t width, std::uint32_t height, std::uint32_t samples) {
    // The first factor is widened to size_t, so the product is not computed in 32 bits.
    Bytes out(std::size_t{width} * height * samples);
    for (std::size_t i = 0; i < out.size(); ++i) {
        // Values wrap at 256. The i / 7 term keeps the sequence from simply repeating every 256
        // samples: sample 0 is 0, while sample 256 is 9472 + 36, which wraps to 36. Rows or pixels
        // that end up in the wrong place therefore tend to show as a mismatch.
        out[i] = static_cast<std::uint8_t>((i * 37 + i / 7) & 0xff);
    }
    return out;
}

// An encoder error is recorded by EXPECT and the caller gets an empty file, which then fails in
// its own decode. ASSERT cannot be used here, because it returns void from the enclosing function.
Bytes png(std::uint32_t width, std::uint32_t height, PngColor color, const Bytes& pixels) {
    auto encoded = kelvo::tools::encode_png(width, height, color, pixels);
    EXPECT_TRUE(encoded.has_value()) << encoded.error();
    return encoded.value_or(Bytes{});
}

// Takes 3 samples per pixel, and reports an encoder error the same way as png() above.
Bytes jpeg(std::uint32_t width, std::uint32_t height, const Bytes& rgb, int quality) {
    auto encoded = kelvo::tools::encode_jpeg(width, height, rgb, quality);
    EXPECT_TRUE(encoded.has_value()) << encoded.error();
    return encoded.value_or(Bytes{});
}

// The CRC that PNG chunks carry, computed bit by bit without a table. The register starts as all
// ones and is inverted at the end, as the PNG format requires.
std::uint32_t crc32(std::span<const std::uint8_t> bytes) {
    std::uint32_t crc = 0xffffffffU;
    for (std::uint8_t byte : bytes) {
        crc ^= byte;
        // 0U - (crc & 1U) is a mask: all ones when the low bit is set, zero otherwise. The
        // polynomial is thus XORed in only for a set bit, without a branch.
        for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xedb88320U & (0U - (crc & 1U)));
    }
    return ~crc;
}

// Overwrites four existing bytes, most significant first, and never grows the vector, so at + 4
// must not exceed its size. 300 is 0x0000012c and is written as 0, 0, 1, 0x2c.
void put_be32(Bytes& bytes, std::size_t at, std::uint32_t value) {
    for (int k = 0; k < 4; ++k) {
        bytes[at + static_cast<std::size_t>(k)] = static_cast<std::uint8_t>(value >> (24 - 8 * k));
    }
}

// IHDR follows the 8-byte signature: length (4), "IHDR" (4), width, height, ...,
// then the CRC over type and data (17 bytes) at offset 29.
constexpr std::size_t ihdr_width = 16;
constexpr std::size_t ihdr_height = 20;
constexpr std::size_t ihdr_crc = 29;

// Claims another size in the header while the image data stays as it was. The checksum is
// recomputed last, over the new fields, since otherwise the decoder would stop at a checksum error
// before it looked at the size. The range starts at 12, the chunk type, and its 17 bytes end at
// 29, where the CRC lies.
Bytes with_ihdr_size(Bytes file, std::uint32_t width, std::uint32_t height) {
    put_be32(file, ihdr_width, width);
    put_be32(file, ihdr_height, height);
    put_be32(file, ihdr_crc, crc32(std::span(file).subspan(12, 17)));
    return file;
}

// Width and height in the first SOF marker of a baseline JPEG.
Bytes with_sof_size(Bytes file, std::uint16_t width, std::uint16_t height) {
    // The search starts behind the two SOI bytes and goes byte by byte without skipping segment
    // payloads, so the first ff c0 pair must be the real marker. The bound keeps i + 8, the last
    // byte written, inside the file.
    for (std::size_t i = 2; i + 9 < file.size(); ++i) {
        if (file[i] == 0xff && file[i + 1] == 0xc0) {
            // After the marker come a two-byte length and one precision byte, so the height starts
            // at i + 5 and the width follows it. JPEG segments have no checksum, so nothing else
            // needs patching.
            file[i + 5] = static_cast<std::uint8_t>(height >> 8);
            file[i + 6] = static_cast<std::uint8_t>(height & 0xff);
            file[i + 7] = static_cast<std::uint8_t>(width >> 8);
            file[i + 8] = static_cast<std::uint8_t>(width & 0xff);
            return file;
        }
    }
    // Reached when the loop finds no marker. The test is marked as failed and the file returned
    // unchanged.
    ADD_FAILURE() << "no SOF0 marker";
    return file;
}

// keep must not exceed the file's size, because resize would then pad with zeros instead of
// cutting.
Bytes truncated(Bytes file, std::size_t keep) {
    file.resize(keep);
    return file;
}

// The standard fixes mt19937's output for a given seed, so each run and platform gets the same
// bytes. Taking the low 8 bits directly avoids a distribution class, whose results may differ
// between standard libraries.
Bytes random_bytes(std::size_t size, std::uint32_t seed) {
    std::mt19937 rng(seed);
    Bytes out(size);
    for (auto& b : out) b = static_cast<std::uint8_t>(rng() & 0xff);
    return out;
}

// Gives each instance its case's name instead of a number. GoogleTest accepts only letters, digits
// and underscores there, and the names within one suite must be unique.
template <class Case>
std::string case_name(const testing::TestParamInfo<Case>& param) {
    return param.param.name;
}

// Reads four bytes at (y * width + x) * 4, with rows stored one after another without padding. x
// and y must lie inside the image, as nothing here checks them.
std::array<std::uint8_t, 4> pixel(const DecodedImage& image, std::uint32_t x, std::uint32_t y) {
    const std::size_t at = (std::size_t{y} * image.width + x) * 4;
    return {image.pixels[at], image.pixels[at + 1], image.pixels[at + 2], image.pixels[at + 3]};
}

// --- PNG conversions to RGBA8 ----------------------------------------------

struct PngCase {
    const char* name;
    std::uint32_t width;
    std::uint32_t height;
    // Decides how many samples per pixel the source has and which rule the test uses to compute
    // the expected RGBA.
    PngColor color;
};

class PngConversion : public testing::TestWithParam<PngCase> {};

// Encodes the pattern, decodes it and compares each pixel with the RGBA value worked out from the
// source samples. PNG is lossless, so there is no tolerance. The sizes are checked before the loop
// because it indexes the decoded pixels by the source's dimensions.
TEST_P(PngConversion, DecodesToExactRgba) {
    const PngCase& c = GetParam();
    const std::uint32_t samples = kelvo::tools::channels(c.color);
    const Bytes source = pattern(c.width, c.height, samples);
    const auto image = kelvo::decode_png(png(c.width, c.height, c.color, source));
    ASSERT_TRUE(image.has_value()) << image.error();
    ASSERT_EQ(image->width, c.width);
    ASSERT_EQ(image->height, c.height);
    ASSERT_EQ(image->pixels.size(), std::size_t{c.width} * c.height * 4);

    for (std::size_t i = 0; i < std::size_t{c.width} * c.height; ++i) {
        const std::uint8_t* s = &source[i * samples];
        std::array<std::uint8_t, 4> want{};
        // Grey is copied to all three colour channels, and formats without alpha become opaque. A
        // grey_alpha source pixel of {4, 41} has to come back as {4, 4, 4, 41}.
        switch (c.color) {
            case PngColor::grey:
                want = {s[0], s[0], s[0], 255};
                break;
            case PngColor::grey_alpha:
                want = {s[0], s[0], s[0], s[1]};
                break;
            case PngColor::rgb:
                want = {s[0], s[1], s[2], 255};
                break;
            case PngColor::rgba:
                want = {s[0], s[1], s[2], s[3]};
                break;
        }
        const std::array<std::uint8_t, 4> got{image->pixels[i * 4], image->pixels[i * 4 + 1],
                                              image->pixels[i * 4 + 2], image->pixels[i * 4 + 3]};
        // ASSERT stops at the first wrong pixel, so one broken conversion does not produce a
        // message for each pixel.
        ASSERT_EQ(got, want) << "pixel " << i;
    }
}

INSTANTIATE_TEST_SUITE_P(Colors, PngConversion,
                         testing::Values(PngCase{"grey", 7, 5, PngColor::grey},
                                         PngCase{"grey_alpha", 6, 3, PngColor::grey_alpha},
                                         PngCase{"rgb", 9, 4, PngColor::rgb},
                                         PngCase{"rgba", 5, 8, PngColor::rgba},
                                         PngCase{"one_pixel", 1, 1, PngColor::rgba},
                                         PngCase{"wide_300x200", 300, 200, PngColor::rgba}),
                         case_name<PngCase>);

// A plain background with two marked corners shows an upside-down or mirrored result directly: a
// vertical flip would bring the red pixel to (0, h - 1), where the background is expected.
TEST(DecodePng, KeepsSizeAndRowOrder) {
    constexpr std::uint32_t w = 300;
    constexpr std::uint32_t h = 200;
    Bytes rgba(std::size_t{w} * h * 4, 0);
    for (std::size_t i = 0; i < rgba.size(); i += 4) {
        rgba[i] = 10;
        rgba[i + 1] = 20;
        rgba[i + 2] = 30;
        rgba[i + 3] = 255;
    }
    // Row 0 red at its left end, the last row green at its right end.
    rgba[0] = 255;
    rgba[1] = 0;
    rgba[2] = 0;
    // The bottom right pixel: (199 * 300 + 299) * 4 = 239996, so its alpha at last + 3 is the
    // buffer's final byte.
    const std::size_t last = (std::size_t{h - 1} * w + (w - 1)) * 4;
    rgba[last] = 0;
    rgba[last + 1] = 255;
    rgba[last + 2] = 0;

    const auto image = kelvo::decode_image(png(w, h, PngColor::rgba, rgba), ImageFormat::png);
    ASSERT_TRUE(image.has_value()) << image.error();
    EXPECT_EQ(image->width, w);
    EXPECT_EQ(image->height, h);
    EXPECT_EQ(image->pixels, rgba);
    EXPECT_EQ(pixel(*image, 0, 0), (std::array<std::uint8_t, 4>{255, 0, 0, 255}));
    EXPECT_EQ(pixel(*image, w - 1, h - 1), (std::array<std::uint8_t, 4>{0, 255, 0, 255}));
    EXPECT_EQ(pixel(*image, 0, h - 1), (std::array<std::uint8_t, 4>{10, 20, 30, 255}));
}

// --- PNG formats beyond 8-bit samples: palette, 16-bit, 1-bit, tRNS -----------

void put_chunk(Bytes& file, const char* type, const Bytes& data) {
    // A chunk is length, type, data and CRC, which makes 12 bytes around the data. An empty IEND
    // is therefore exactly 12 bytes long, a number the truncation cases further down use.
    const std::size_t start = file.size();
    file.resize(start + 12 + data.size());
    // The length field counts the data alone, while the CRC below covers type and data but not the
    // length.
    put_be32(file, start, static_cast<std::uint32_t>(data.size()));
    for (std::size_t k = 0; k < 4; ++k) file[start + 4 + k] = static_cast<std::uint8_t>(type[k]);
    std::copy(data.begin(), data.end(), file.begin() + static_cast<std::ptrdiff_t>(start + 8));
    // The span is taken only after the resize above, which may have moved the vector's storage.
    const auto crc = crc32(std::span(file).subspan(start + 4, data.size() + 4));
    put_be32(file, start + 8 + data.size(), crc);
}

// A PNG written by hand: scanlines (each with its filter byte) in stored,
// uncompressed deflate blocks, so any bit depth and colour type can be made.
Bytes raw_png(std::uint32_t width, std::uint32_t height, std::uint8_t depth, std::uint8_t type,
              const Bytes& scanlines, const Bytes& plte = {}, const Bytes& trns = {}) {
    Bytes file{0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    // Bytes 10 to 12 stay zero: deflate compression, the standard filter method and no
    // interlacing.
    Bytes ihdr(13, 0);
    put_be32(ihdr, 0, width);
    put_be32(ihdr, 4, height);
    ihdr[8] = depth;
    ihdr[9] = type;
    put_chunk(file, "IHDR", ihdr);
    // PNG wants the palette before tRNS and both before the image data, so the order of these
    // calls matters. An empty vector means that the chunk is left out.
    if (!plte.empty()) put_chunk(file, "PLTE", plte);
    if (!trns.empty()) put_chunk(file, "tRNS", trns);

    // The two-byte zlib header: deflate with a 32 KB window. It is followed by the blocks and then
    // the Adler-32 checksum.
    Bytes z{0x78, 0x01};
    std::size_t at = 0;
    // The loop body runs at least once, so even empty scanlines give a stream with a final block.
    do {
        // A stored block has a 16-bit length field, so longer data is split into pieces of at most
        // 65535 bytes.
        const std::size_t n = std::min<std::size_t>(65535, scanlines.size() - at);
        const bool last = at + n == scanlines.size();
        // The lowest bit marks the final block and the next two, both zero, mean stored. The rest
        // of the byte is padding, as a stored block's length starts on a byte boundary.
        z.push_back(last ? 1 : 0);
        z.push_back(static_cast<std::uint8_t>(n & 0xff));
        z.push_back(static_cast<std::uint8_t>(n >> 8));
        // The length is written low byte first and then repeated as its complement, which the
        // inflater checks. Five bytes of data get the header 01 05 00 fa ff.
        z.push_back(static_cast<std::uint8_t>(~n & 0xff));
        z.push_back(static_cast<std::uint8_t>((~n >> 8) & 0xff));
        z.insert(z.end(), scanlines.begin() + static_cast<std::ptrdiff_t>(at),
                 scanlines.begin() + static_cast<std::ptrdiff_t>(at + n));
        at += n;
    } while (at < scanlines.size());
    // Adler-32 over the uncompressed bytes: a is one plus their sum, b the sum of the successive a
    // values, both modulo 65521. For the scanline {0, 0xa0}, a goes 1, 161 and b goes 1, 162,
    // stored as 00 a2 00 a1.
    std::uint32_t a = 1;
    std::uint32_t b = 0;
    for (std::uint8_t byte : scanlines) {
        a = (a + byte) % 65521;
        b = (b + a) % 65521;
    }
    z.resize(z.size() + 4);
    put_be32(z, z.size() - 4, (b << 16) | a);
    put_chunk(file, "IDAT", z);
    put_chunk(file, "IEND", {});
    return file;
}

struct RawPngCase {
    const char* name;
    // A plain function pointer, to which the captureless lambdas below convert. The file is built
    // only when its test runs.
    Bytes (*make)();
    std::uint32_t width;
    std::uint32_t height;
    Bytes rgba;  // expected decoded pixels
};

class PngRawFormats : public testing::TestWithParam<RawPngCase> {};

TEST_P(PngRawFormats, ConvertedToRgba8) {
    const RawPngCase& c = GetParam();
    const auto image = kelvo::decode_png(c.make());
    ASSERT_TRUE(image.has_value()) << image.error();
    EXPECT_EQ(image->width, c.width);
    EXPECT_EQ(image->height, c.height);
    EXPECT_EQ(image->pixels, c.rgba);
}

// 16-bit samples are v * 257, so both truncating and rounding to 8 bits give v.
INSTANTIATE_TEST_SUITE_P(
    Formats, PngRawFormats,
    testing::Values(
        RawPngCase{"palette_with_trns",
                   [] {
                       // The leading 0 is the scanline's filter byte, then come the indices 0, 1
                       // and 2. tRNS has entries for the first two colours only, and a palette
                       // colour without one is opaque, hence the 255 at the end.
                       return raw_png(3, 1, 8, 3, {0, 0, 1, 2},
                                      {10, 20, 30, 40, 50, 60, 70, 80, 90}, {0, 128});
                   },
                   3, 1, Bytes{10, 20, 30, 0, 40, 50, 60, 128, 70, 80, 90, 255}},
        RawPngCase{"palette_2bit",
                   [] {
                       // 0x04 is 00 00 01 00 in binary: the indices 0, 0 and 1, with the last two
                       // bits as padding.
                       return raw_png(3, 1, 2, 3, {0, 0x04}, {1, 2, 3, 4, 5, 6});
                   },
                   3, 1, Bytes{1, 2, 3, 255, 1, 2, 3, 255, 4, 5, 6, 255}},
        RawPngCase{"grey_1bit",
                   [] {
                       // 0xa0 is 1010 0000. The top four bits are the pixels, white for 1 and
                       // black for 0, and the rest is padding.
                       return raw_png(4, 1, 1, 0, {0, 0xa0});
                   },
                   4, 1, Bytes{255, 255, 255, 255, 0, 0, 0, 255, 255, 255, 255, 255, 0, 0, 0, 255}},
        RawPngCase{"grey_trns",
                   [] {
                       // For grey images tRNS names one transparent grey level as a 16-bit value,
                       // here 9. The pixel that equals it gets alpha 0 but keeps its colour.
                       return raw_png(2, 1, 8, 0, {0, 7, 9}, {}, {0, 9});
                   },
                   2, 1, Bytes{7, 7, 7, 255, 9, 9, 9, 0}},
        RawPngCase{"rgb_trns",
                   [] {
                       // The transparent colour is given as three 16-bit values, 4, 5 and 6. It
                       // has to match in all channels, so only the second pixel turns transparent.
                       return raw_png(2, 1, 8, 2, {0, 1, 2, 3, 4, 5, 6}, {}, {0, 4, 0, 5, 0, 6});
                   },
                   2, 1, Bytes{1, 2, 3, 255, 4, 5, 6, 0}},
        RawPngCase{"grey_16bit",
                   [] {
                       // Two rows, each with its own filter byte. The pair 5, 5 is one sample of
                       // 0x0505 = 1285 = 5 * 257.
                       return raw_png(2, 2, 16, 0, {0, 5, 5, 200, 200, 0, 0, 0, 255, 255});
                   },
                   2, 2, Bytes{5, 5, 5, 255, 200, 200, 200, 255, 0, 0, 0, 255, 255, 255, 255, 255}},
        RawPngCase{"rgba_16bit",
                   [] {
                       // Each row is a filter byte and four two-byte samples. The alpha values 4
                       // and 128 have to be reduced to 8 bits like the colours, not replaced by
                       // 255.
                       return raw_png(
                           1, 2, 16, 6,
                           {0, 1, 1, 2, 2, 3, 3, 4, 4, 0, 250, 250, 0, 0, 9, 9, 128, 128});
                   },
                   1, 2, Bytes{1, 2, 3, 4, 250, 0, 9, 128}},
        RawPngCase{"grey_alpha_16bit", [] { return raw_png(1, 1, 16, 4, {0, 60, 60, 0, 0}); }, 1, 1,
                   Bytes{60, 60, 60, 0}}),
    case_name<RawPngCase>);

// --- JPEG -------------------------------------------------------------------

enum class JpegKind { rgb444, rgb420, grey };

struct JpegCase {
    const char* name;
    std::uint32_t width;
    std::uint32_t height;
    std::array<std::uint8_t, 3> top;     // colour of the upper half (grey: r = g = b)
    std::array<std::uint8_t, 3> bottom;  // colour of the lower half
    JpegKind kind = JpegKind::rgb444;
};

class JpegDecode : public testing::TestWithParam<JpegCase> {};

// Encodes an image of two flat halves and compares pixels only in the first and last row, away
// from the edge between the halves. Checking both ends also shows whether the rows come out in the
// right order.
TEST_P(JpegDecode, SizeAndColoursNearSource) {
    const JpegCase& c = GetParam();
    // A grey source has one sample per pixel, so only the first value of the case's colour is
    // written; the check later expects it in all three channels.
    const std::size_t samples = c.kind == JpegKind::grey ? 1 : 3;
    Bytes source(std::size_t{c.width} * c.height * samples);
    for (std::uint32_t y = 0; y < c.height; ++y) {
        // With an odd height the lower half gets the extra row: 33 rows split into 16 and 17. A
        // height of 1 has no upper half, so the one-pixel image takes the bottom colour.
        const auto& colour = y < c.height / 2 ? c.top : c.bottom;
        for (std::uint32_t x = 0; x < c.width; ++x) {
            const std::size_t at = (std::size_t{y} * c.width + x) * samples;
            for (std::size_t k = 0; k < samples; ++k) source[at + k] = colour[k];
        }
    }
    kelvo::expected<Bytes, std::string> file;
    switch (c.kind) {
        case JpegKind::rgb444:
            file = kelvo::tools::encode_jpeg(c.width, c.height, source, 95);
            break;
        case JpegKind::rgb420:
            file = kelvo::tools::encode_jpeg(c.width, c.height, source, 95,
                                             kelvo::tools::JpegSampling::s420);
            break;
        case JpegKind::grey:
            file = kelvo::tools::encode_jpeg_grey(c.width, c.height, source, 95);
            break;
    }
    ASSERT_TRUE(file.has_value()) << file.error();
    const auto image = kelvo::decode_image(*file, ImageFormat::jpeg);
    ASSERT_TRUE(image.has_value()) << image.error();
    ASSERT_EQ(image->width, c.width);
    ASSERT_EQ(image->height, c.height);
    ASSERT_EQ(image->pixels.size(), std::size_t{c.width} * c.height * 4);

    // JPEG is lossy: flat areas away from the colour edge come back within a
    // few levels (colour conversion rounding plus quantisation at quality 95).
    constexpr int tolerance = 6;
    // For the 90 x 70 image the colours meet at row 35, inside the 4:2:0 block row that spans rows
    // 32 to 47. Rows 0 and 69 lie in other block rows, so ringing at the edge does not reach them.
    // A one-pixel image just checks the same row twice.
    const std::array<std::uint32_t, 2> rows{0, c.height - 1};
    for (std::uint32_t y : rows) {
        const auto& want = y < c.height / 2 ? c.top : c.bottom;
        for (std::uint32_t x : {0U, c.width / 2, c.width - 1}) {
            const auto got = pixel(*image, x, y);
            for (int k = 0; k < 3; ++k) {
                EXPECT_NEAR(got[static_cast<std::size_t>(k)], want[static_cast<std::size_t>(k)],
                            tolerance)
                    << "x " << x << " y " << y << " channel " << k;
            }
            // JPEG has no alpha, so opaque is exact and needs no tolerance.
            EXPECT_EQ(got[3], 255);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Images, JpegDecode,
    testing::Values(JpegCase{"square", 64, 64, {200, 40, 30}, {20, 90, 210}},
                    JpegCase{"wide_odd", 75, 33, {240, 235, 225}, {30, 30, 30}},
                    JpegCase{"one_pixel", 1, 1, {120, 160, 60}, {120, 160, 60}},
                    JpegCase{"tall", 16, 130, {0, 0, 0}, {255, 255, 255}},
                    JpegCase{
                        "subsampled_420", 90, 70, {200, 40, 30}, {20, 90, 210}, JpegKind::rgb420},
                    JpegCase{"grey", 40, 50, {30, 30, 30}, {220, 220, 220}, JpegKind::grey}),
    case_name<JpegCase>);

// --- CMYK and YCCK JPEG ----------------------------------------------------

// Ink amounts (0 no ink, 255 full) and the RGB they stand for without colour
// management: red = (255 - c)(255 - k) / 255, and so on.
struct KnownColour {
    const char* name;
    // In the order cyan, magenta, yellow, black.
    std::array<std::uint8_t, 4> ink;
    std::array<std::uint8_t, 3> rgb;
};

// Results are rounded to the nearest level. Brown, for instance, has c = 64 and k = 64, so red is
// 191 * 191 / 255 = 143.06, given as 143.
constexpr std::array<KnownColour, 11> known_colours{{
    {"white", {0, 0, 0, 0}, {255, 255, 255}},
    {"cyan", {255, 0, 0, 0}, {0, 255, 255}},
    {"magenta", {0, 255, 0, 0}, {255, 0, 255}},
    {"yellow", {0, 0, 255, 0}, {255, 255, 0}},
    {"black", {0, 0, 0, 255}, {0, 0, 0}},
    {"red", {0, 255, 255, 0}, {255, 0, 0}},
    {"green", {255, 0, 255, 0}, {0, 255, 0}},
    {"blue", {255, 255, 0, 0}, {0, 0, 255}},
    {"half_black", {0, 0, 0, 128}, {127, 127, 127}},
    {"brown", {64, 128, 192, 64}, {143, 95, 47}},
    {"sage", {30, 0, 90, 20}, {207, 235, 152}},
}};

// Patches of 16 x 16 pixels, whole MCUs even at 4:2:0, so that the colours
// do not bleed into each other; a row of 8 patches shows 8 colours, the next
// row starts 3 colours on.
const KnownColour& colour_at(std::uint32_t x, std::uint32_t y) {
    // Pixel (17, 16) is in patch column 1 and row 1, so its index is 1 + 3 = 4, black. Since 3 and
    // 11 share no factor, going down a column passes through all the colours before one repeats.
    return known_colours[(x / 16 + 3 * (y / 16)) % known_colours.size()];
}

// cmyk_case_name uses these values as indices into its list of names, so the two must stay in the
// same order.
enum class CmykFile { ycck_444, ycck_420, cmyk_adobe, cmyk_plain };

// Files with an Adobe marker store 255 - ink, the others the ink itself.
bool stores_inverted(CmykFile kind) {
    return kind != CmykFile::cmyk_plain;
}

Bytes cmyk_jpeg(CmykFile kind, std::uint32_t width, std::uint32_t height) {
    // XOR with 0xff is the same as 255 - ink, and XOR with 0 changes nothing. An ink of 64 goes to
    // the encoder as 191 for an Adobe file and as 64 for a plain one.
    const std::uint8_t flip = stores_inverted(kind) ? 0xff : 0x00;
    Bytes stored(std::size_t{width} * height * 4);
    for (std::uint32_t y = 0; y < height; ++y) {
        for (std::uint32_t x = 0; x < width; ++x) {
            const auto& ink = colour_at(x, y).ink;
            for (std::size_t k = 0; k < 4; ++k) {
                stored[(std::size_t{y} * width + x) * 4 + k] = ink[k] ^ flip;
            }
        }
    }
    using kelvo::tools::AdobeMarker;
    using kelvo::tools::JpegSampling;
    constexpr int quality = 95;
    kelvo::expected<Bytes, std::string> file;
    // The samples are already in the file's convention here; the switch only picks colour
    // transform, chroma sampling and marker.
    switch (kind) {
        case CmykFile::ycck_444:
            file = kelvo::tools::encode_jpeg_ycck(width, height, stored, quality);
            break;
        case CmykFile::ycck_420:
            file =
                kelvo::tools::encode_jpeg_ycck(width, height, stored, quality, JpegSampling::s420);
            break;
        case CmykFile::cmyk_adobe:
            file =
                kelvo::tools::encode_jpeg_cmyk(width, height, stored, quality, AdobeMarker::with);
            break;
        case CmykFile::cmyk_plain:
            file = kelvo::tools::encode_jpeg_cmyk(width, height, stored, quality,
                                                  AdobeMarker::without);
            break;
    }
    EXPECT_TRUE(file.has_value()) << file.error();
    return file.value_or(Bytes{});
}

// Every pixel against its patch's colour: the largest difference in any
// channel and where it is. On these flat patches at quality 95 plain CMYK
// comes back exact and YCCK within 1 level (its colour conversion rounds);
// 2 leaves a level to spare.
constexpr int cmyk_tolerance = 2;

// Returns void so that ASSERT can be used. A failed ASSERT leaves this helper only, not the test
// that called it, so callers should do nothing afterwards that needs a decoded image.
void expect_known_colours(const Bytes& file, std::uint32_t width, std::uint32_t height) {
    const auto image = kelvo::decode_jpeg(file);
    ASSERT_TRUE(image.has_value()) << image.error();
    ASSERT_EQ(image->width, width);
    ASSERT_EQ(image->height, height);
    ASSERT_EQ(image->pixels.size(), std::size_t{width} * height * 4);
    int worst = 0;
    std::string where = "nowhere";
    for (std::uint32_t y = 0; y < height; ++y) {
        for (std::uint32_t x = 0; x < width; ++x) {
            const KnownColour& want = colour_at(x, y);
            const auto got = pixel(*image, x, y);
            ASSERT_EQ(got[3], 255) << "x " << x << " y " << y;
            for (std::size_t k = 0; k < 3; ++k) {
                const int diff = std::abs(int{got[k]} - int{want.rgb[k]});
                // Only a strictly larger difference replaces the record, so the message names the
                // first pixel with the worst error. An exact match leaves it at 0 and "nowhere".
                if (diff > worst) {
                    worst = diff;
                    where = std::string(want.name) + " at x " + std::to_string(x) + " y " +
                            std::to_string(y) + " channel " + std::to_string(k) + ": got " +
                            std::to_string(got[k]);
                }
            }
        }
    }
    // One check for the whole image gives a single message rather than one for each bad pixel.
    EXPECT_LE(worst, cmyk_tolerance) << where;
}

struct CmykSize {
    const char* name;
    std::uint32_t width;
    std::uint32_t height;
};

using CmykCase = std::tuple<CmykFile, CmykSize>;

std::string cmyk_case_name(const testing::TestParamInfo<CmykCase>& param) {
    // Must have an entry for each CmykFile value, in the enum's order. The size's name is
    // appended, as in ycck_444_row_of_8.
    constexpr std::array<const char*, 4> kinds{"ycck_444", "ycck_420", "cmyk_adobe", "cmyk_plain"};
    return std::string(kinds[static_cast<std::size_t>(std::get<0>(param.param))]) + "_" +
           std::get<1>(param.param).name;
}

class CmykJpegDecode : public testing::TestWithParam<CmykCase> {};

TEST_P(CmykJpegDecode, KnownColoursComeBack) {
    // Each of the four kinds meets each of the six sizes, which makes 24 tests. Widths and heights
    // that are not multiples of 16 leave partly filled blocks at the right and bottom edges.
    const auto [kind, size] = GetParam();
    expect_known_colours(cmyk_jpeg(kind, size.width, size.height), size.width, size.height);
}

INSTANTIATE_TEST_SUITE_P(
    Files, CmykJpegDecode,
    testing::Combine(testing::Values(CmykFile::ycck_444, CmykFile::ycck_420, CmykFile::cmyk_adobe,
                                     CmykFile::cmyk_plain),
                     testing::Values(CmykSize{"row_of_8", 128, 16},
                                     CmykSize{"grid_176x48", 176, 48},
                                     CmykSize{"odd_75x33", 75, 33}, CmykSize{"odd_13x7", 13, 7},
                                     CmykSize{"tall_17x130", 17, 130},
                                     CmykSize{"one_pixel", 1, 1})),
    cmyk_case_name);

// A segment put right after SOI: marker code and payload (the length is added).
Bytes with_segment_after_soi(Bytes file, std::uint8_t marker, const Bytes& payload) {
    // A segment's length counts its own two bytes but not the marker, so a payload of "Exif" gives
    // 6. The field has 16 bits, which limits the payload to 65533 bytes.
    const std::size_t length = payload.size() + 2;
    Bytes segment{0xff, marker, static_cast<std::uint8_t>(length >> 8),
                  static_cast<std::uint8_t>(length & 0xff)};
    segment.insert(segment.end(), payload.begin(), payload.end());
    // Inserted at offset 2, ahead of the segments already there. With two calls in a row, the
    // later segment therefore comes first in the file.
    file.insert(file.begin() + 2, segment.begin(), segment.end());
    return file;
}

Bytes text(const char* s) {
    // The length leaves out the terminating zero, which would otherwise become part of the
    // payload.
    return Bytes(s, s + std::char_traits<char>::length(s));
}

// The convention follows the Adobe marker wherever it sits before the first
// scan, and only a marker that libjpeg itself would accept counts.
struct MarkerCase {
    const char* name;
    CmykFile source;  // cmyk_adobe or cmyk_plain
    // Takes a finished file and returns it with extra bytes or segments. The colours must still
    // come back as for the unchanged source.
    Bytes (*change)(Bytes);
};

class CmykMarkers : public testing::TestWithParam<MarkerCase> {};

TEST_P(CmykMarkers, DecideTheConvention) {
    const MarkerCase& c = GetParam();
    // Taking the wrong convention would invert the inks and miss by far more than the tolerance:
    // plain white, ink 0 throughout, would turn black.
    expect_known_colours(c.change(cmyk_jpeg(c.source, 40, 24)), 40, 24);
}

INSTANTIATE_TEST_SUITE_P(
    Segments, CmykMarkers,
    testing::Values(MarkerCase{"adobe_after_comment_and_app1", CmykFile::cmyk_adobe,
                               [](Bytes f) {
                                   // The result is SOI, a comment that says "Adobe", an APP1
                                   // segment and then the file's own segments. The decoder has to
                                   // walk past both additions to reach the real marker.
                                   f = with_segment_after_soi(std::move(f), 0xe1, text("Exif"));
                                   return with_segment_after_soi(std::move(f), 0xfe, text("Adobe"));
                               }},
                    MarkerCase{"fill_bytes_before_adobe", CmykFile::cmyk_adobe,
                               [](Bytes f) {
                                   // JPEG allows extra 0xff bytes in front of a marker, so the
                                   // next marker is now preceded by two of them and must still be
                                   // recognised.
                                   f.insert(f.begin() + 2, {0xff, 0xff});
                                   return f;
                               }},
                    MarkerCase{"comment_saying_adobe_in_plain_file", CmykFile::cmyk_plain,
                               [](Bytes f) {
                                   // The text sits in a comment segment (0xfe), not in APP14, so
                                   // the file still counts as plain and its ink must not be
                                   // inverted.
                                   return with_segment_after_soi(std::move(f), 0xfe, text("Adobe"));
                               }},
                    MarkerCase{"short_app14_in_plain_file", CmykFile::cmyk_plain,
                               [](Bytes f) {
                                   // "Adobe" and a version, but less than libjpeg needs.
                                   return with_segment_after_soi(
                                       std::move(f), 0xee, Bytes{'A', 'd', 'o', 'b', 'e', 0, 100});
                               }},
                    MarkerCase{"other_app14_in_plain_file", CmykFile::cmyk_plain,
                               [](Bytes f) {
                                   // At 15 bytes the payload is long enough for an Adobe segment,
                                   // but its fifth letter differs, so the whole name has to be
                                   // compared.
                                   return with_segment_after_soi(std::move(f), 0xee,
                                                                 text("Adobf 12 bytes+"));
                               }}),
    case_name<MarkerCase>);

TEST(CmykJpeg, TurboJpegWritesYcckWithAdobeMarker) {
    // What the Adobe cases above rest on: TurboJPEG's only CMYK output is YCCK
    // behind an Adobe APP14 segment, whose last byte (the transform) is 2.
    const Bytes f = cmyk_jpeg(CmykFile::ycck_444, 16, 16);
    // The length 0x000e is 14: two bytes for itself and twelve of payload. Counted from the 0xff,
    // the segment's last byte is at offset 2 + 14 - 1 = 15, which is read below.
    const Bytes adobe{0xff, 0xee, 0x00, 0x0e, 'A', 'd', 'o', 'b', 'e'};
    const auto at = std::search(f.begin(), f.end(), adobe.begin(), adobe.end());
    ASSERT_NE(at, f.end());
    EXPECT_EQ(*(at + 15), 2);
}

// --- Failures ---------------------------------------------------------------

struct BadCase {
    const char* name;
    ImageFormat format;
    Bytes (*make)();
    // Left null where only the fact of the failure matters; the message must then just not be
    // empty.
    const char* reason = nullptr;  // a part of the message that names the cause
};

Bytes good_png() {
    return png(32, 24, PngColor::rgb, pattern(32, 24, 3));
}
Bytes good_jpeg() {
    return jpeg(48, 40, pattern(48, 40, 3), 90);
}

class DecodeFailure : public testing::TestWithParam<BadCase> {};

// Each file has to be refused with a message, both through decode_image and through the format's
// own function, and the two messages must be identical. The bytes are made once, so both calls see
// the same input.
TEST_P(DecodeFailure, GivesMessageAndNoImage) {
    const BadCase& c = GetParam();
    const Bytes bytes = c.make();
    const auto image = kelvo::decode_image(bytes, c.format);
    ASSERT_FALSE(image.has_value()) << "decoded " << image->width << "x" << image->height;
    EXPECT_FALSE(image.error().empty());
    if (c.reason != nullptr) {
        EXPECT_NE(image.error().find(c.reason), std::string::npos) << image.error();
    }

    // The format's own function fails the same way.
    const auto direct =
        c.format == ImageFormat::png ? kelvo::decode_png(bytes) : kelvo::decode_jpeg(bytes);
    ASSERT_FALSE(direct.has_value());
    EXPECT_EQ(direct.error(), image.error());
}

// Where the text of an error is given, it shows that the intended check refused the file and not
// an earlier one. jpeg_side_20000, for example, would need only 20000 * 40 * 4 = 3.2 MB, so it is
// the length of a side that must be refused there, whereas jpeg_60000_square would need 14.4 GB.
INSTANTIATE_TEST_SUITE_P(
    Cases, DecodeFailure,
    testing::Values(
        BadCase{"png_empty", ImageFormat::png, [] { return Bytes{}; }},
        BadCase{"png_signature_only", ImageFormat::png, [] { return truncated(good_png(), 8); },
                "end of stream"},
        BadCase{"png_truncated_header", ImageFormat::png, [] { return truncated(good_png(), 20); }},
        BadCase{"png_truncated_half", ImageFormat::png,
                [] {
                    Bytes f = good_png();
                    return truncated(f, f.size() / 2);
                },
                "end of stream"},
        BadCase{"png_missing_iend", ImageFormat::png,
                [] {
                    Bytes f = good_png();
                    // IEND has no data and takes the last 12 bytes. The image data before it is
                    // complete, yet the file must still be refused.
                    return truncated(f, f.size() - 12);
                },
                "end of stream"},
        BadCase{"png_random", ImageFormat::png, [] { return random_bytes(4096, 1); }, "signature"},
        BadCase{"png_bad_ihdr_crc", ImageFormat::png,
                [] {
                    Bytes f = good_png();
                    // Damages the stored checksum and leaves the header fields intact, so that the
                    // checksum is the only thing wrong.
                    f[ihdr_crc] ^= 0x5a;
                    return f;
                },
                "checksum"},
        BadCase{"png_bad_idat_crc", ImageFormat::png,
                [] {
                    // The last byte before IEND (12 bytes) is the IDAT CRC's last byte.
                    Bytes f = good_png();
                    f[f.size() - 13] ^= 0x01;
                    return f;
                },
                "checksum"},
        BadCase{"png_bad_image_data", ImageFormat::png,
                [] {
                    // Flip a byte inside the compressed data and fix the chunk CRC,
                    // so only the zlib stream itself is damaged.
                    Bytes f = good_png();
                    // 8 bytes of signature plus 25 of IHDR (length, type, 13 of data, CRC). This
                    // relies on the encoder writing IDAT directly after IHDR.
                    const std::size_t idat = 33;  // after signature and IHDR
                    const std::size_t len = (std::size_t{f[idat]} << 24) |
                                            (std::size_t{f[idat + 1]} << 16) |
                                            (std::size_t{f[idat + 2]} << 8) | f[idat + 3];
                    // The chunk's data starts 8 bytes in, after length and type, so this hits the
                    // middle of the compressed data.
                    f[idat + 8 + len / 2] ^= 0xff;
                    put_be32(f, idat + 8 + len, crc32(std::span(f).subspan(idat + 4, len + 4)));
                    return f;
                }},
        BadCase{"png_width_100000", ImageFormat::png,
                [] { return with_ihdr_size(good_png(), 100000, 24); }, "width exceeds user limit"},
        BadCase{"png_16000_square", ImageFormat::png,
                // Each side within the side limit, but 1 GB of RGBA.
                [] { return with_ihdr_size(good_png(), 16000, 16000); }, "too large"},
        BadCase{"png_zero_width", ImageFormat::png,
                [] { return with_ihdr_size(good_png(), 0, 24); }, "width"},
        BadCase{"png_given_jpeg", ImageFormat::png, [] { return good_jpeg(); }, "signature"},
        BadCase{"jpeg_empty", ImageFormat::jpeg, [] { return Bytes{}; }},
        BadCase{"jpeg_soi_only", ImageFormat::jpeg, [] { return truncated(good_jpeg(), 2); },
                "zero width or height"},
        BadCase{"jpeg_truncated_half", ImageFormat::jpeg,
                [] {
                    Bytes f = good_jpeg();
                    return truncated(f, f.size() / 2);
                },
                "Premature end"},
        BadCase{"jpeg_truncated_near_end", ImageFormat::jpeg,
                [] {
                    Bytes f = good_jpeg();
                    return truncated(f, f.size() - 40);
                },
                "Premature end"},
        BadCase{"jpeg_random", ImageFormat::jpeg, [] { return random_bytes(4096, 2); },
                "Not a JPEG"},
        BadCase{"jpeg_random_after_soi", ImageFormat::jpeg,
                [] {
                    Bytes f = random_bytes(4096, 3);
                    // With a valid SOI the random data gets past the first signature check, and
                    // the marker parsing behind it has to reject the rest.
                    f[0] = 0xff;
                    f[1] = 0xd8;
                    return f;
                }},
        BadCase{"jpeg_60000_square", ImageFormat::jpeg,
                [] { return with_sof_size(good_jpeg(), 60000, 60000); }, "too large"},
        BadCase{"jpeg_side_20000", ImageFormat::jpeg,
                [] { return with_sof_size(good_jpeg(), 20000, 40); }, "too large"},
        BadCase{"jpeg_zero_height", ImageFormat::jpeg,
                [] { return with_sof_size(good_jpeg(), 48, 0); }},
        BadCase{"jpeg_given_png", ImageFormat::jpeg, [] { return good_png(); }, "Not a JPEG"},
        BadCase{"jpeg_ycck_truncated", ImageFormat::jpeg,
                [] {
                    Bytes f = cmyk_jpeg(CmykFile::ycck_420, 48, 40);
                    // The cut takes more than the two-byte end marker, so compressed image data is
                    // missing too. The CMYK path must report this and not return a partly filled
                    // image.
                    return truncated(f, f.size() - 40);
                },
                "Premature end"},
        BadCase{"jpeg_cmyk_truncated_half", ImageFormat::jpeg,
                [] {
                    Bytes f = cmyk_jpeg(CmykFile::cmyk_plain, 120, 90);
                    return truncated(f, f.size() / 2);
                },
                "Premature end"}),
    case_name<BadCase>);

// --- The program's own images ------------------------------------------------

std::filesystem::path assets_dir() {
    // This file lives in tests/unit/ of the source tree.
    return kelvo::test::fs_path(__FILE__).parent_path().parent_path().parent_path() / "assets";
}

// A file that cannot be opened gives an empty vector, which the callers notice as a failed decode
// or by checking for it. Binary mode prevents newline translation, and the stream buffer iterators
// do not skip whitespace.
Bytes read_bytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

TEST(Assets, TrixelTextureHasPaleCorners) {
    const auto image = kelvo::decode_png(read_bytes(assets_dir() / "kelvo-trixel.png"));
    ASSERT_TRUE(image.has_value()) << image.error();
    ASSERT_EQ(image->width, 512U);
    ASSERT_EQ(image->height, 512U);
    // Tex coords (0, 0) with GL_REPEAT and GL_LINEAR sample these four texels.
    const std::array<std::uint8_t, 4> pale{240, 235, 225, 255};
    EXPECT_EQ(pixel(*image, 0, 0), pale);
    EXPECT_EQ(pixel(*image, 511, 0), pale);
    EXPECT_EQ(pixel(*image, 0, 511), pale);
    EXPECT_EQ(pixel(*image, 511, 511), pale);
}

TEST(Assets, SkyFacesAreSquareAndNeverClearBlue) {
    for (const char* name :
         {"right.jpg", "left.jpg", "top.jpg", "bottom.jpg", "back.jpg", "front.jpg"}) {
        // A face that fails to decode ends the test, since the code below reads its pixels. The
        // size and colour checks use EXPECT, so the remaining faces are still examined.
        const auto image = kelvo::decode_jpeg(read_bytes(assets_dir() / name));
        ASSERT_TRUE(image.has_value()) << name << ": " << image.error();
        EXPECT_EQ(image->width, 1024U) << name;
        EXPECT_EQ(image->height, 1024U) << name;
        std::size_t clear_blue = 0;
        for (std::size_t i = 0; i < image->pixels.size(); i += 4) {
            const std::uint8_t* p = &image->pixels[i];
            // Compares the decoded values exactly; a blue only near the clear colour is not
            // counted.
            if (p[0] == 0 && p[1] == 0 && p[2] == 255) ++clear_blue;
        }
        // (0, 0, 255) is the program's clear colour; the sky must be told apart.
        EXPECT_EQ(clear_blue, 0U) << name;
    }
}

// --- Decoding in bands of rows ----------------------------------------------

// What TurboJPEG's one call gives for the file, with the settings the decoder
// has always used; CMYK and YCCK files as its CMYK, turned to RGB here by the
// rule of the CMYK cases above (an Adobe file stores 255 - ink).
kelvo::expected<Bytes, std::string> turbojpeg_pixels(const Bytes& file, bool adobe) {
    tjhandle tj = tjInitDecompress();
    int width = 0;
    int height = 0;
    int subsampling = 0;
    int colorspace = 0;
    Bytes pixels;
    const auto size = static_cast<unsigned long>(file.size());  // 32 bits where LLP64
    bool ok =
        tjDecompressHeader3(tj, file.data(), size, &width, &height, &subsampling, &colorspace) == 0;
    // TurboJPEG does not convert four-component files to RGB, so these are fetched as CMYK and
    // converted below.
    const bool four = colorspace == TJCS_CMYK || colorspace == TJCS_YCCK;
    if (ok) {
        pixels.resize(std::size_t(width) * std::size_t(height) * 4);
        // Pitch 0 means rows without padding, and height 0 the image's own height. STOPONWARNING
        // makes a truncated file fail where libjpeg would only warn and fill in the rest.
        // FASTUPSAMPLE selects how subsampled chroma is enlarged, and without the same choice
        // 4:2:0 files could not match to the byte.
        ok = tjDecompress2(tj, file.data(), size, pixels.data(), width, 0, height,
                           four ? TJPF_CMYK : TJPF_RGBA,
                           TJFLAG_STOPONWARNING | TJFLAG_LIMITSCANS | TJFLAG_FASTUPSAMPLE) == 0;
    }
    // Read before the handle is destroyed, as the text belongs to it. The prefix is part of the
    // message that the band test compares in full.
    std::string error = std::string("JPEG: ") + tjGetErrorStr2(tj);
    tjDestroy(tj);
    if (!ok) return kelvo::unexpected(std::move(error));
    if (four) {
        // An Adobe file already holds 255 - ink, the factor the formula needs, while a plain file
        // has to be inverted first. Brown's cyan of 64 becomes 191 and so does its black, which
        // gives (2 * 191 * 191 + 255) / 510 = 143.
        const unsigned flip = adobe ? 0 : 0xff;
        for (std::size_t i = 0; i < pixels.size(); i += 4) {
            const unsigned k = pixels[i + 3] ^ flip;
            for (std::size_t c = 0; c < 3; ++c) {
                // round(a * k / 255), no ties as 255 is odd
                pixels[i + c] =
                    static_cast<std::uint8_t>((2 * (pixels[i + c] ^ flip) * k + 255) / 510);
            }
            // The fourth byte held black until now. It is overwritten only after the loop above,
            // which needs the value for all three colours.
            pixels[i + 3] = 255;
        }
    }
    return pixels;
}

struct BandFile {
    const char* name;
    Bytes (*make)();
    // Matters only for four-component files, where it tells turbojpeg_pixels whether the ink is
    // stored inverted.
    bool adobe = false;
};

Bytes asset_face() {
    return read_bytes(assets_dir() / "top.jpg");
}

const BandFile band_files[] = {
    {"asset_top", &asset_face},
    {"rgb_444_odd", [] { return jpeg(75, 133, pattern(75, 133, 3), 90); }},
    {"rgb_420",
     [] {
         return kelvo::tools::encode_jpeg(90, 70, pattern(90, 70, 3), 95,
                                          kelvo::tools::JpegSampling::s420)
             .value_or(Bytes{});
     }},
    {"grey",
     [] {
         return kelvo::tools::encode_jpeg_grey(40, 50, pattern(40, 50, 1), 95).value_or(Bytes{});
     }},
    {"ycck_420", [] { return cmyk_jpeg(CmykFile::ycck_420, 48, 40); }, true},
    {"cmyk_adobe", [] { return cmyk_jpeg(CmykFile::cmyk_adobe, 40, 24); }, true},
    {"cmyk_plain", [] { return cmyk_jpeg(CmykFile::cmyk_plain, 17, 130); }, false},
    {"truncated_half",
     [] {
         Bytes f = jpeg(48, 40, pattern(48, 40, 3), 90);
         return truncated(f, f.size() / 2);
     }},
    {"truncated_near_end",
     [] {
         Bytes f = jpeg(48, 40, pattern(48, 40, 3), 90);
         return truncated(f, f.size() - 40);
     }},
    {"ycck_truncated",
     [] {
         Bytes f = cmyk_jpeg(CmykFile::ycck_420, 48, 40);
         return truncated(f, f.size() - 40);
     },
     true},
};

class JpegBands : public testing::TestWithParam<BandFile> {};

// Any band size, and the one call, give TurboJPEG's pixels to the byte, or
// fail with its message.
TEST_P(JpegBands, GiveTurboJpegsPixelsOrItsFailure) {
    const Bytes file = GetParam().make();
    // Catches an asset that could not be read or an encoder that failed. An empty file would
    // otherwise be refused by both decoders and pass as an expected failure.
    ASSERT_FALSE(file.empty());
    const auto want = turbojpeg_pixels(file, GetParam().adobe);
    // One row at a time, a size that fits no block height, one 4:2:0 block row, several of them,
    // and a size beyond any image here, which must finish in a single step.
    for (const std::uint32_t band : {1u, 7u, 16u, 64u, 100000u}) {
        SCOPED_TRACE("band of " + std::to_string(band) + " rows");
        auto rows = kelvo::JpegRows::start(file);
        // Has to count as success when default-constructed, or the loop below would not take its
        // first step.
        kelvo::expected<void, std::string> decoded;
        std::uint32_t steps = 0;
        // Ends when all rows are done, or at once when start or a decode step fails. rows is
        // tested first because done() needs a decoder.
        while (rows && decoded && !rows->done()) {
            decoded = rows->decode(band);
            ++steps;
        }
        if (!want) {
            ASSERT_TRUE(!rows || !decoded) << "decoded a file TurboJPEG refuses";
            // The failure may come from start or from a later band. In either case the text must
            // be the one TurboJPEG gives for the whole file.
            EXPECT_EQ(rows ? decoded.error() : rows.error(), want.error());
            continue;
        }
        ASSERT_TRUE(rows.has_value()) << rows.error();
        ASSERT_TRUE(decoded.has_value()) << decoded.error();
        // The number of bands, rounded up: 133 rows in bands of 16 take (133 + 15) / 16 = 9 steps.
        // A decoder that delivered fewer rows than asked for would need more.
        EXPECT_EQ(steps, (rows->height() + band - 1) / band);
        const DecodedImage image = rows->take();
        // Comparing inside EXPECT_TRUE keeps the pixel values out of the failure message.
        EXPECT_TRUE(image.pixels == *want) << "the pixels differ";
    }
    const auto whole = kelvo::decode_jpeg(file);
    ASSERT_EQ(whole.has_value(), want.has_value());
    if (whole) {
        EXPECT_TRUE(whole->pixels == *want);
    }
}

INSTANTIATE_TEST_SUITE_P(Files, JpegBands, testing::ValuesIn(band_files), case_name<BandFile>);

// Bands of any size give the one call's pixels, or its failure, from the
// same library.
TEST(PngBands, GiveTheWholeDecodingsPixelsOrItsFailure) {
    // Half a PNG file, the one entry for which decode_png is expected to fail, so that the error
    // branch below is covered too.
    const Bytes damaged = [] {
        Bytes f = png(32, 24, PngColor::rgb, pattern(32, 24, 3));
        return truncated(f, f.size() / 2);
    }();
    const std::array<Bytes, 4> files = {
        read_bytes(assets_dir() / "kelvo-trixel.png"),
        png(75, 33, PngColor::rgba, pattern(75, 33, 4)),
        png(5, 130, PngColor::grey, pattern(5, 130, 1)),
        damaged,
    };
    for (const Bytes& file : files) {
        const auto want = kelvo::decode_png(file);
        for (const std::uint32_t band : {1u, 7u, 64u}) {
            SCOPED_TRACE("band of " + std::to_string(band) + " rows");
            auto rows = kelvo::PngRows::start(file);
            kelvo::expected<void, std::string> decoded;
            while (rows && decoded && !rows->done()) decoded = rows->decode(band);
            if (!want) {
                ASSERT_TRUE(!rows || !decoded);
                // The message must not depend on the band size, nor on whether start or decode met
                // the damage.
                EXPECT_EQ(rows ? decoded.error() : rows.error(), want.error());
                continue;
            }
            ASSERT_TRUE(rows && decoded);
            const DecodedImage image = rows->take();
            EXPECT_EQ(image.width, want->width);
            EXPECT_TRUE(image.pixels == want->pixels);
        }
    }
}

// --- Encoders refuse bad input ----------------------------------------------

TEST(Encode, RefusesWrongBufferSizeAndQuality) {
    // 4 x 4 pixels of RGB need 48 bytes, so 47 is one short.
    EXPECT_FALSE(kelvo::tools::encode_png(4, 4, PngColor::rgb, Bytes(47)).has_value());
    // An empty buffer is the right size for a width of 0, so only the zero width itself can be the
    // cause here.
    EXPECT_FALSE(kelvo::tools::encode_png(0, 4, PngColor::rgb, Bytes{}).has_value());
    EXPECT_FALSE(kelvo::tools::encode_jpeg(4, 4, Bytes(47), 90).has_value());
    // With the full 48 bytes only the quality is left to object to: 0 and 101 lie just outside the
    // range from 1 to 100.
    EXPECT_FALSE(kelvo::tools::encode_jpeg(4, 4, Bytes(48), 0).has_value());
    EXPECT_FALSE(kelvo::tools::encode_jpeg(4, 4, Bytes(48), 101).has_value());
}

}  // namespace
