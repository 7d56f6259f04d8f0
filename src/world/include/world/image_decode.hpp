#pragma once

// Whole PNG or JPEG files held in memory to 8-bit RGBA. The caller names the
// format; it is never guessed from the bytes.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "base/expected.hpp"

struct spng_ctx;  // libspng's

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

// A PNG file decoded a band of rows at a time (rows in the file's order: an
// interlaced file's passes one after the other), so that a long decoding can
// be split into short steps. Once done, the pixels are decode_png's to the
// byte (decode_png is this, run in one band), and so are its failures. The
// file's bytes must outlive it.
class PngRows {
  public:
    static kelvo::expected<PngRows, std::string> start(std::span<const std::uint8_t> bytes);

    PngRows(PngRows&& other) noexcept;
    PngRows& operator=(PngRows&& other) noexcept;
    PngRows(const PngRows&) = delete;
    PngRows& operator=(const PngRows&) = delete;
    ~PngRows();

    bool done() const noexcept { return done_; }
    // Up to `rows` more rows; after the last one the rest of the file is
    // read to its end, which may fail too.
    kelvo::expected<void, std::string> decode(std::uint32_t rows);
    // The whole image, once done(); leaves this empty.
    DecodedImage take() noexcept;

  private:
    struct Free {
        void operator()(spng_ctx* ctx) const noexcept;
    };
    PngRows(std::unique_ptr<spng_ctx, Free> ctx, DecodedImage image) noexcept;

    std::unique_ptr<spng_ctx, Free> ctx_;
    DecodedImage image_;
    bool done_ = false;
};

struct JpegSession;  // libjpeg's state for one file (image_decode.cpp)

// A JPEG file decoded a band of rows at a time, so that a long decoding can
// be split into short steps. Once every row is done, the pixels are
// decode_jpeg's to the byte (decode_jpeg is this, run in one band), and so
// are its failures. The file's bytes must outlive it.
class JpegRows {
  public:
    // Reads the header, checks the size and allocates the image.
    static kelvo::expected<JpegRows, std::string> start(std::span<const std::uint8_t> bytes);

    JpegRows(JpegRows&& other) noexcept;
    JpegRows& operator=(JpegRows&& other) noexcept;
    JpegRows(const JpegRows&) = delete;
    JpegRows& operator=(const JpegRows&) = delete;
    ~JpegRows();

    std::uint32_t width() const noexcept { return image_.width; }
    std::uint32_t height() const noexcept { return image_.height; }
    std::uint32_t rows_done() const noexcept { return rows_done_; }
    bool done() const noexcept { return rows_done_ == image_.height; }

    // Up to `rows` more rows, top first; after the last one the rest of the
    // file is read to its end, which may fail too.
    kelvo::expected<void, std::string> decode(std::uint32_t rows);

    // The whole image, once done(); leaves this empty.
    DecodedImage take() noexcept;

  private:
    JpegRows(std::unique_ptr<JpegSession> session, DecodedImage image, bool four_channel,
             bool adobe) noexcept;

    std::unique_ptr<JpegSession> session_;
    DecodedImage image_;
    std::uint32_t rows_done_ = 0;
    bool four_channel_ = false;
    bool adobe_ = false;
};

}  // namespace kelvo
