#include "image_encode.hpp"

#include <spng.h>
#include <turbojpeg.h>

#include <cstdlib>
#include <limits>
#include <memory>

namespace kelvo::tools {
namespace {

struct SpngCtxFree {
    void operator()(spng_ctx* ctx) const noexcept { spng_ctx_free(ctx); }
};
// libspng hands its encoded buffer over as malloc'd memory.
struct CFree {
    void operator()(void* p) const noexcept {
        std::free(p);  // NOLINT(cppcoreguidelines-no-malloc)
    }
};
struct TjDestroy {
    void operator()(void* handle) const noexcept { tjDestroy(handle); }
};
struct TjFree {
    void operator()(unsigned char* p) const noexcept { tjFree(p); }
};

std::uint8_t png_color_type(PngColor color) {
    switch (color) {
        case PngColor::grey:
            return SPNG_COLOR_TYPE_GRAYSCALE;
        case PngColor::grey_alpha:
            return SPNG_COLOR_TYPE_GRAYSCALE_ALPHA;
        case PngColor::rgb:
            return SPNG_COLOR_TYPE_TRUECOLOR;
        case PngColor::rgba:
            return SPNG_COLOR_TYPE_TRUECOLOR_ALPHA;
    }
    return SPNG_COLOR_TYPE_TRUECOLOR_ALPHA;
}

std::unexpected<std::string> png_error(int code) {
    return std::unexpected(std::string("PNG: ") + spng_strerror(code));
}

// Width and height that both libraries accept, with a buffer of the right size.
std::expected<void, std::string> check_input(std::uint32_t width, std::uint32_t height,
                                             std::uint32_t samples, std::size_t size) {
    if (width == 0 || height == 0) return std::unexpected(std::string("zero width or height"));
    if (width > static_cast<std::uint32_t>(std::numeric_limits<int>::max()) ||
        height > static_cast<std::uint32_t>(std::numeric_limits<int>::max())) {
        return std::unexpected(std::string("image too large"));
    }
    if (size != std::size_t{width} * height * samples) {
        return std::unexpected(std::string("pixel buffer has ") + std::to_string(size) +
                               " bytes, expected " +
                               std::to_string(std::size_t{width} * height * samples));
    }
    return {};
}

std::expected<std::vector<std::uint8_t>, std::string> compress_jpeg(
    std::uint32_t width, std::uint32_t height, std::span<const std::uint8_t> pixels, int quality,
    int pixel_format, int subsampling) {
    const auto samples = static_cast<std::uint32_t>(tjPixelSize[pixel_format]);
    if (auto ok = check_input(width, height, samples, pixels.size()); !ok) {
        return std::unexpected("JPEG: " + ok.error());
    }
    if (quality < 1 || quality > 100) {
        return std::unexpected(std::string("JPEG: quality must be 1..100"));
    }
    std::unique_ptr<void, TjDestroy> tj{tjInitCompress()};
    if (!tj) return std::unexpected(std::string("JPEG: ") + tjGetErrorStr2(nullptr));

    unsigned char* out = nullptr;
    unsigned long size = 0;
    const int rc =
        tjCompress2(tj.get(), pixels.data(), static_cast<int>(width), 0, static_cast<int>(height),
                    pixel_format, &out, &size, subsampling, quality, TJFLAG_ACCURATEDCT);
    // TurboJPEG may have allocated the buffer even when it fails.
    std::unique_ptr<unsigned char, TjFree> owned{out};
    if (rc != 0) return std::unexpected(std::string("JPEG: ") + tjGetErrorStr2(tj.get()));
    return std::vector<std::uint8_t>(owned.get(), owned.get() + size);
}

}  // namespace

std::uint32_t channels(PngColor color) {
    switch (color) {
        case PngColor::grey:
            return 1;
        case PngColor::grey_alpha:
            return 2;
        case PngColor::rgb:
            return 3;
        case PngColor::rgba:
            return 4;
    }
    return 4;
}

std::expected<std::vector<std::uint8_t>, std::string> encode_png(
    std::uint32_t width, std::uint32_t height, PngColor color,
    std::span<const std::uint8_t> pixels) {
    if (auto ok = check_input(width, height, channels(color), pixels.size()); !ok) {
        return std::unexpected("PNG: " + ok.error());
    }
    std::unique_ptr<spng_ctx, SpngCtxFree> ctx{spng_ctx_new(SPNG_CTX_ENCODER)};
    if (!ctx) return png_error(SPNG_EMEM);

    int rc = spng_set_option(ctx.get(), SPNG_ENCODE_TO_BUFFER, 1);
    if (rc != 0) return png_error(rc);
    spng_ihdr ihdr{};
    ihdr.width = width;
    ihdr.height = height;
    ihdr.bit_depth = 8;
    ihdr.color_type = png_color_type(color);
    rc = spng_set_ihdr(ctx.get(), &ihdr);
    if (rc != 0) return png_error(rc);
    rc = spng_encode_image(ctx.get(), pixels.data(), pixels.size(), SPNG_FMT_PNG,
                           SPNG_ENCODE_FINALIZE);
    if (rc != 0) return png_error(rc);

    std::size_t size = 0;
    int error = 0;
    std::unique_ptr<void, CFree> buffer{spng_get_png_buffer(ctx.get(), &size, &error)};
    if (!buffer) return png_error(error != 0 ? error : SPNG_EMEM);
    const auto* data = static_cast<const std::uint8_t*>(buffer.get());
    return std::vector<std::uint8_t>(data, data + size);
}

std::expected<std::vector<std::uint8_t>, std::string> encode_jpeg(std::uint32_t width,
                                                                  std::uint32_t height,
                                                                  std::span<const std::uint8_t> rgb,
                                                                  int quality,
                                                                  JpegSampling sampling) {
    return compress_jpeg(width, height, rgb, quality, TJPF_RGB,
                         sampling == JpegSampling::s420 ? TJSAMP_420 : TJSAMP_444);
}

std::expected<std::vector<std::uint8_t>, std::string> encode_jpeg_grey(
    std::uint32_t width, std::uint32_t height, std::span<const std::uint8_t> grey, int quality) {
    return compress_jpeg(width, height, grey, quality, TJPF_GRAY, TJSAMP_GRAY);
}

}  // namespace kelvo::tools
