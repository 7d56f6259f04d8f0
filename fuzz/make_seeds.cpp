// Writes a small seed corpus for the fuzz targets: make_seeds <png-dir> <jpeg-dir>.
// Small files keep libFuzzer fast; the variety covers the decoders' main paths
// (colour types, bit depths, palette with tRNS, subsampling, progressive,
// CMYK and YCCK with and without the Adobe marker).

#include <spng.h>
#include <turbojpeg.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "image_encode.hpp"

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;
using kelvo::tools::PngColor;

// Each byte depends on its index alone, so equal sizes give equal bytes on each run. At i = 9 the
// sum is 9 * 29 + 9 / 5 = 262, stored as 262 & 0xff = 6. Size 0 gives an empty buffer.
Bytes pattern(std::size_t size) {
    Bytes out(size);
    for (std::size_t i = 0; i < size; ++i) {
        out[i] = static_cast<std::uint8_t>((i * 29 + i / 5) & 0xff);
    }
    return out;
}

bool write(const fs::path& path, const Bytes& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    // Streams write chars; the bytes are the same memory seen as char.
    // NOLINTNEXTLINE(cppcoreguidelines-pro-type-reinterpret-cast)
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
    // A failed open leaves the stream in a failed state and the write then does nothing, so this
    // one test reports both kinds of failure.
    return static_cast<bool>(out);
}

// Deleter that lets a unique_ptr own the encoder context, so the early returns in spng_seed
// release it too.
struct SpngFree {
    void operator()(spng_ctx* ctx) const noexcept { spng_ctx_free(ctx); }
};

// Formats the encoder library does not offer, written with libspng directly.
Bytes spng_seed(std::uint32_t w, std::uint32_t h, std::uint8_t depth, std::uint8_t type,
                bool trns) {
    std::unique_ptr<spng_ctx, SpngFree> ctx{spng_ctx_new(SPNG_CTX_ENCODER)};
    // Makes libspng collect the output in memory of its own, which spng_get_png_buffer hands over
    // at the end; it has to be set before encoding.
    spng_set_option(ctx.get(), SPNG_ENCODE_TO_BUFFER, 1);
    // Value-initialised, so the fields not assigned below stay 0, which for the interlace method
    // means a non-interlaced image.
    spng_ihdr ihdr{};
    ihdr.width = w;
    ihdr.height = h;
    ihdr.bit_depth = depth;
    ihdr.color_type = type;
    spng_set_ihdr(ctx.get(), &ihdr);
    if (type == SPNG_COLOR_TYPE_INDEXED) {
        spng_plte plte{};
        // Four entries are exactly what a 2-bit index can address. Entry 0 is (0, 200, 90) and
        // entry 3 is (180, 80, 90).
        plte.n_entries = 4;
        for (std::uint32_t i = 0; i < 4; ++i) {
            plte.entries[i] = {static_cast<std::uint8_t>(60 * i),
                               static_cast<std::uint8_t>(200 - 40 * i), 90, 0};
        }
        spng_set_plte(ctx.get(), &plte);
    }
    if (trns) {
        spng_trns t{};
        if (type == SPNG_COLOR_TYPE_INDEXED) {
            // A palette's tRNS may be shorter than the palette: entry 0 becomes fully transparent,
            // entry 1 about half, and entries 2 and 3 stay opaque.
            t.n_type3_entries = 2;
            t.type3_alpha[0] = 0;
            t.type3_alpha[1] = 128;
        } else {
            // Outside palettes tRNS names one sample value or colour as transparent. Greyscale
            // uses gray and truecolour the other three, so one branch serves both. PNG forbids
            // tRNS for types with an alpha channel, so callers must pass trns as false for those.
            t.gray = 3;
            t.red = 3;
            t.green = 4;
            t.blue = 5;
        }
        spng_set_trns(ctx.get(), &t);
    }
    // Starts as one sample per pixel, which is already right for greyscale and palette images; the
    // switch multiplies by the channel count of the others.
    std::size_t row_bits = std::size_t{w} * depth;
    switch (type) {
        case SPNG_COLOR_TYPE_TRUECOLOR:
            row_bits *= 3;
            break;
        case SPNG_COLOR_TYPE_GRAYSCALE_ALPHA:
            row_bits *= 2;
            break;
        case SPNG_COLOR_TYPE_TRUECOLOR_ALPHA:
            row_bits *= 4;
            break;
        default:
            break;
    }
    // PNG rows start on a byte boundary, so the bits are rounded up per row, not over the whole
    // image. 13 pixels of 2 bits are 26 bits, hence 4 bytes a row and 20 bytes for 5 rows.
    Bytes pixels = pattern((row_bits + 7) / 8 * h);
    if (type == SPNG_COLOR_TYPE_INDEXED) {
        // At depth 8 the mask keeps indices 0 to 3. At depth 2 the mask 0x55 is 01 in each bit
        // pair, so the four pixels in a byte become 0 or 1.
        for (auto& p : pixels) p &= depth == 8 ? 0x03 : 0x55;  // indices within the palette
    }
    // SPNG_FMT_PNG says the pixels already have the layout given in the header, so the buffer size
    // must match it. Finalizing also writes the closing chunk.
    if (spng_encode_image(ctx.get(), pixels.data(), pixels.size(), SPNG_FMT_PNG,
                          SPNG_ENCODE_FINALIZE) != 0) {
        return {};
    }
    std::size_t len = 0;
    int err = 0;
    // The caller owns the returned buffer and must release it with free; the bytes are copied into
    // the result before that happens.
    std::unique_ptr<void, decltype(&std::free)> buf{spng_get_png_buffer(ctx.get(), &len, &err),
                                                    &std::free};
    if (!buf) return {};
    const auto* p = static_cast<const std::uint8_t*>(buf.get());
    return Bytes(p, p + len);
}

// TJPF_RGB gives YCbCr, TJPF_CMYK YCCK.
Bytes progressive_jpeg(int w, int h, int pixel_format) {
    tjhandle tj = tjInitCompress();
    // Rows are packed without padding, matching the pitch of 0 passed below. A 20 x 12 image takes
    // 720 bytes as RGB and 960 as CMYK.
    const Bytes pixels = pattern(static_cast<std::size_t>(w) * static_cast<std::size_t>(h) *
                                 static_cast<std::size_t>(tjPixelSize[pixel_format]));
    // A null pointer with size 0 asks TurboJPEG to allocate the output itself, which is why it is
    // released with tjFree and not delete.
    unsigned char* out = nullptr;
    unsigned long size = 0;
    Bytes result;
    if (tjCompress2(tj, pixels.data(), w, 0, h, pixel_format, &out, &size, TJSAMP_422, 80,
                    TJFLAG_PROGRESSIVE) == 0) {
        result.assign(out, out + size);
    }
    // Reached after success and failure alike; by now the result holds its own copy, and it stays
    // empty if compression failed.
    tjFree(out);
    tjDestroy(tj);
    return result;
}

}  // namespace

// Exits with 2 on wrong usage, 1 if a seed could not be made and 0 otherwise. A failed seed does
// not stop the ones after it.
int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: make_seeds <png-dir> <jpeg-dir>\n");
        return 2;
    }
    const fs::path png_dir = argv[1];
    const fs::path jpeg_dir = argv[2];
    // Opening an output stream does not create missing directories, so both must exist before the
    // first put. Directories that already exist are accepted.
    fs::create_directories(png_dir);
    fs::create_directories(jpeg_dir);
    int count = 0;
    bool ok = true;
    // Empty bytes are the shared failure signal: spng_seed and progressive_jpeg return them
    // directly, and the value_or calls below turn a failed encode into them.
    const auto put = [&](const fs::path& dir, const std::string& name, const Bytes& bytes) {
        if (bytes.empty() || !write(dir / name, bytes)) {
            std::fprintf(stderr, "make_seeds: cannot make %s\n", name.c_str());
            ok = false;
        }
        ++count;
    };

    struct PngSeed {
        const char* name;
        PngColor color;
        std::uint32_t w, h;
    };
    const auto pngs = std::to_array<PngSeed>({{"grey", PngColor::grey, 8, 8},
                                              {"grey_alpha", PngColor::grey_alpha, 5, 3},
                                              {"rgb", PngColor::rgb, 16, 9},
                                              {"rgba", PngColor::rgba, 7, 11},
                                              {"rgba_1x1", PngColor::rgba, 1, 1},
                                              {"rgb_33x17", PngColor::rgb, 33, 17}});
    for (const auto& p : pngs) {
        const auto bytes = kelvo::tools::encode_png(
            p.w, p.h, p.color, pattern(std::size_t{p.w} * p.h * kelvo::tools::channels(p.color)));
        put(png_dir, std::string(p.name) + ".png", bytes.value_or(Bytes{}));
    }
    put(png_dir, "palette_trns.png", spng_seed(9, 6, 8, SPNG_COLOR_TYPE_INDEXED, true));
    put(png_dir, "palette_2bit.png", spng_seed(13, 5, 2, SPNG_COLOR_TYPE_INDEXED, false));
    // 17 pixels of 1 bit need 3 bytes a row, leaving 7 unused bits at the end of each row.
    put(png_dir, "grey_1bit.png", spng_seed(17, 4, 1, SPNG_COLOR_TYPE_GRAYSCALE, false));
    put(png_dir, "grey16_trns.png", spng_seed(6, 6, 16, SPNG_COLOR_TYPE_GRAYSCALE, true));
    put(png_dir, "rgb_trns.png", spng_seed(6, 4, 8, SPNG_COLOR_TYPE_TRUECOLOR, true));
    put(png_dir, "rgba16.png", spng_seed(5, 5, 16, SPNG_COLOR_TYPE_TRUECOLOR_ALPHA, false));

    using kelvo::tools::JpegSampling;
    struct JpegSeed {
        const char* name;
        std::uint32_t w, h;
        int quality;
        JpegSampling sampling;
    };
    // The odd 13 x 7 size at 4:2:0 has chroma planes rounded up to 7 x 4 samples, and 1 x 1 fills
    // a single pixel of an 8 x 8 block.
    const auto jpegs = std::to_array<JpegSeed>({{"rgb444_q90", 16, 16, 90, JpegSampling::s444},
                                                {"rgb420_q75", 24, 18, 75, JpegSampling::s420},
                                                {"rgb420_odd", 13, 7, 50, JpegSampling::s420},
                                                {"rgb444_1x1", 1, 1, 95, JpegSampling::s444}});
    for (const auto& j : jpegs) {
        const auto bytes = kelvo::tools::encode_jpeg(j.w, j.h, pattern(std::size_t{j.w} * j.h * 3),
                                                     j.quality, j.sampling);
        put(jpeg_dir, std::string(j.name) + ".jpg", bytes.value_or(Bytes{}));
    }
    put(jpeg_dir, "grey.jpg",
        kelvo::tools::encode_jpeg_grey(12, 10, pattern(120), 85).value_or(Bytes{}));
    put(jpeg_dir, "progressive_422.jpg", progressive_jpeg(20, 12, TJPF_RGB));

    put(jpeg_dir, "ycck444_q90.jpg",
        kelvo::tools::encode_jpeg_ycck(16, 16, pattern(std::size_t{16} * 16 * 4), 90)
            .value_or(Bytes{}));
    put(jpeg_dir, "ycck420_odd.jpg",
        kelvo::tools::encode_jpeg_ycck(13, 7, pattern(std::size_t{13} * 7 * 4), 60,
                                       JpegSampling::s420)
            .value_or(Bytes{}));
    put(jpeg_dir, "ycck_progressive_422.jpg", progressive_jpeg(20, 12, TJPF_CMYK));
    using kelvo::tools::AdobeMarker;
    put(jpeg_dir, "cmyk_adobe.jpg",
        kelvo::tools::encode_jpeg_cmyk(12, 9, pattern(std::size_t{12} * 9 * 4), 85,
                                       AdobeMarker::with)
            .value_or(Bytes{}));
    // 9 x 12 needs the same 432 bytes as the 12 x 9 seed above, so both encoders get identical
    // input and differ in shape and marker.
    put(jpeg_dir, "cmyk_plain.jpg",
        kelvo::tools::encode_jpeg_cmyk(9, 12, pattern(std::size_t{9} * 12 * 4), 85,
                                       AdobeMarker::without)
            .value_or(Bytes{}));

    std::printf("make_seeds: %d seeds\n", count);
    return ok ? 0 : 1;
}
