#include "world/image_decode.hpp"

#include <spng.h>
#include <turbojpeg.h>

#include <memory>
#include <utility>

namespace kelvo {
namespace {

struct SpngCtxFree {
    void operator()(spng_ctx* ctx) const noexcept { spng_ctx_free(ctx); }
};
using SpngCtx = std::unique_ptr<spng_ctx, SpngCtxFree>;

struct TjDestroy {
    void operator()(void* handle) const noexcept { tjDestroy(handle); }
};
using TjHandle = std::unique_ptr<void, TjDestroy>;

using Decoded = std::expected<DecodedImage, std::string>;

// Bounds for the ancillary chunks libspng keeps in memory (text, ICC profile,
// ...): one chunk, and all of them together (libspng wants size <= cache).
// Image data (IDAT) is streamed and not counted.
constexpr std::size_t png_chunk_size_limit = std::size_t{16} << 20;
constexpr std::size_t png_chunk_cache_limit = std::size_t{64} << 20;

// Checked before any pixel buffer is allocated.
std::expected<void, std::string> check_dimensions(const char* prefix, std::uint64_t width,
                                                  std::uint64_t height) {
    if (width == 0 || height == 0) {
        return std::unexpected(std::string(prefix) + "image has zero width or height");
    }
    if (width > max_image_side || height > max_image_side || width * height * 4 > max_image_bytes) {
        return std::unexpected(std::string(prefix) + "image too large (" + std::to_string(width) +
                               "x" + std::to_string(height) + ")");
    }
    return {};
}

std::unexpected<std::string> png_error(int code) {
    return std::unexpected(std::string("PNG: ") + spng_strerror(code));
}

}  // namespace

Decoded decode_png(std::span<const std::uint8_t> bytes) {
    SpngCtx ctx{spng_ctx_new(0)};
    if (!ctx) return png_error(SPNG_EMEM);

    int rc = spng_set_image_limits(ctx.get(), max_image_side, max_image_side);
    if (rc == 0) rc = spng_set_chunk_limits(ctx.get(), png_chunk_size_limit, png_chunk_cache_limit);
    // Both bad CRCs are errors, whatever the library's default.
    if (rc == 0) rc = spng_set_crc_action(ctx.get(), SPNG_CRC_ERROR, SPNG_CRC_ERROR);
    if (rc == 0) rc = spng_set_png_buffer(ctx.get(), bytes.data(), bytes.size());
    if (rc != 0) return png_error(rc);

    spng_ihdr ihdr{};
    rc = spng_get_ihdr(ctx.get(), &ihdr);
    if (rc != 0) return png_error(rc);
    if (auto ok = check_dimensions("PNG: ", ihdr.width, ihdr.height); !ok) {
        return std::unexpected(std::move(ok.error()));
    }

    std::size_t size = 0;
    rc = spng_decoded_image_size(ctx.get(), SPNG_FMT_RGBA8, &size);
    if (rc != 0) return png_error(rc);
    if (size != std::size_t{ihdr.width} * ihdr.height * 4) {
        return std::unexpected(std::string("PNG: unexpected decoded image size"));
    }

    DecodedImage image{ihdr.width, ihdr.height, std::vector<std::uint8_t>(size)};
    rc = spng_decode_image(ctx.get(), image.pixels.data(), size, SPNG_FMT_RGBA8, SPNG_DECODE_TRNS);
    if (rc != 0) return png_error(rc);
    // Reads the rest of the file up to IEND, so damage after the image data fails too.
    rc = spng_decode_chunks(ctx.get());
    if (rc != 0) return png_error(rc);
    return image;
}

Decoded decode_jpeg(std::span<const std::uint8_t> bytes) {
    TjHandle tj{tjInitDecompress()};
    if (!tj) return std::unexpected(std::string("JPEG: ") + tjGetErrorStr2(nullptr));
    const auto tj_error = [&]() {
        return std::unexpected(std::string("JPEG: ") + tjGetErrorStr2(tj.get()));
    };

    const unsigned long size = bytes.size();
    int width = 0;
    int height = 0;
    int subsampling = 0;
    int colorspace = 0;
    if (tjDecompressHeader3(tj.get(), bytes.data(), size, &width, &height, &subsampling,
                            &colorspace) != 0) {
        return tj_error();
    }
    if (width < 0 || height < 0) return std::unexpected(std::string("JPEG: negative image size"));
    if (auto ok = check_dimensions("JPEG: ", static_cast<std::uint64_t>(width),
                                   static_cast<std::uint64_t>(height));
        !ok) {
        return std::unexpected(std::move(ok.error()));
    }

    DecodedImage image{static_cast<std::uint32_t>(width), static_cast<std::uint32_t>(height),
                       std::vector<std::uint8_t>(static_cast<std::size_t>(width) *
                                                 static_cast<std::size_t>(height) * 4)};
    // STOPONWARNING: a truncated or corrupt stream is only a warning to libjpeg,
    // which would hand back a partly grey image. LIMITSCANS: refuse progressive
    // files with absurd scan counts, which take ages to decode. FASTUPSAMPLE:
    // about 10% faster on 4:2:0 files, off by a few levels at most at chroma
    // edges; 4:4:4 files are unaffected. The accurate IDCT stays (FASTDCT gains
    // little with SIMD and costs accuracy).
    const int flags = TJFLAG_STOPONWARNING | TJFLAG_LIMITSCANS | TJFLAG_FASTUPSAMPLE;
    if (tjDecompress2(tj.get(), bytes.data(), size, image.pixels.data(), width, 0, height,
                      TJPF_RGBA, flags) != 0) {
        return tj_error();
    }
    return image;
}

Decoded decode_image(std::span<const std::uint8_t> bytes, ImageFormat format) {
    switch (format) {
        case ImageFormat::png:
            return decode_png(bytes);
        case ImageFormat::jpeg:
            return decode_jpeg(bytes);
    }
    return std::unexpected(std::string("unknown image format"));
}

}  // namespace kelvo
