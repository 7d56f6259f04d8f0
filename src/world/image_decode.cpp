#include "world/image_decode.hpp"

#include <spng.h>
#include <turbojpeg.h>

#include <algorithm>
#include <array>
#include <csetjmp>
#include <cstddef>
#include <cstdio>
#include <limits>
#include <memory>
#include <utility>

// jpeglib.h needs size_t and FILE declared first.
#include <jpeglib.h>

namespace kelvo {
namespace {

struct TjDestroy {
    void operator()(void* handle) const noexcept { tjDestroy(handle); }
};
using TjHandle = std::unique_ptr<void, TjDestroy>;

using Decoded = kelvo::expected<DecodedImage, std::string>;

// Bounds for the ancillary chunks libspng keeps in memory (text, ICC profile,
// ...): one chunk, and all of them together (libspng wants size <= cache).
// Image data (IDAT) is streamed and not counted.
constexpr std::size_t png_chunk_size_limit = std::size_t{16} << 20;
constexpr std::size_t png_chunk_cache_limit = std::size_t{64} << 20;

// Checked before any pixel buffer is allocated.
kelvo::expected<void, std::string> check_dimensions(const char* prefix, std::uint64_t width,
                                                    std::uint64_t height) {
    if (width == 0 || height == 0) {
        return kelvo::unexpected(std::string(prefix) + "image has zero width or height");
    }
    if (width > max_image_side || height > max_image_side || width * height * 4 > max_image_bytes) {
        return kelvo::unexpected(std::string(prefix) + "image too large (" + std::to_string(width) +
                                 "x" + std::to_string(height) + ")");
    }
    return {};
}

kelvo::unexpected<std::string> png_error(int code) {
    return kelvo::unexpected(std::string("PNG: ") + spng_strerror(code));
}

// Whether an Adobe APP14 segment comes before the first scan, which is where
// libjpeg looks for it. Only asked of files whose header TurboJPEG has parsed;
// anything unexpected on the way counts as no marker.
bool has_adobe_marker(std::span<const std::uint8_t> bytes) {
    constexpr std::array<std::uint8_t, 5> adobe{'A', 'd', 'o', 'b', 'e'};
    constexpr std::size_t adobe_data_size = 12;  // what libjpeg needs to accept one
    std::size_t at = 2;                          // after SOI
    while (at < bytes.size() && bytes[at] == 0xff) {
        while (at < bytes.size() && bytes[at] == 0xff) ++at;  // fill bytes
        if (at >= bytes.size()) return false;
        const std::uint8_t marker = bytes[at++];
        if (marker == 0x01 || (marker >= 0xd0 && marker <= 0xd7)) continue;           // no length
        if (marker == 0xda || marker == 0xd9 || at + 2 > bytes.size()) return false;  // SOS, EOI
        const std::size_t length = std::size_t{bytes[at]} << 8 | bytes[at + 1];
        if (length < 2) return false;
        if (marker == 0xee && length - 2 >= adobe_data_size &&
            at + 2 + adobe_data_size <= bytes.size() &&
            std::equal(adobe.begin(), adobe.end(),
                       bytes.begin() + static_cast<std::ptrdiff_t>(at + 2))) {
            return true;
        }
        at += length;
    }
    return false;
}

// a * b / 255, rounded to nearest, exact for all 8-bit a and b.
std::uint8_t mul_255(unsigned a, unsigned b) {
    const unsigned t = a * b + 128;
    return static_cast<std::uint8_t>((t + (t >> 8)) >> 8);
}

// Four-channel JPEGs to RGB without colour management: red = (1 - c)(1 - k),
// and so on, for ink amounts c, m, y, k. Files with an Adobe APP14 marker
// hold 255 - ink (255 is no ink): Photoshop writes them so, and TurboJPEG's
// own CMYK pixels are inverted the same way (its image loader makes red
// C 255, M 0, Y 0, K 255) when it writes them as YCCK behind that marker.
// Files without the marker hold the ink amounts, libjpeg's plain CMYK.
// libjpeg hands back the stored values unchanged (YCCK after its YCC to CMY
// step), so the marker alone decides. In place: four bytes in, four out.
void cmyk_to_rgba(std::span<std::uint8_t> pixels, bool adobe) {
    const std::uint8_t to_no_ink_255 = adobe ? 0x00 : 0xff;  // x ^ 0xff == 255 - x
    for (std::size_t i = 0; i + 4 <= pixels.size(); i += 4) {
        std::uint8_t* p = &pixels[i];
        const unsigned k = p[3] ^ to_no_ink_255;
        p[0] = mul_255(p[0] ^ to_no_ink_255, k);
        p[1] = mul_255(p[1] ^ to_no_ink_255, k);
        p[2] = mul_255(p[2] ^ to_no_ink_255, k);
        p[3] = 255;
    }
}

}  // namespace

void PngRows::Free::operator()(spng_ctx* ctx) const noexcept {
    spng_ctx_free(ctx);
}

PngRows::PngRows(std::unique_ptr<spng_ctx, Free> ctx, DecodedImage image) noexcept
    : ctx_(std::move(ctx)), image_(std::move(image)) {}

PngRows::PngRows(PngRows&& other) noexcept = default;
PngRows& PngRows::operator=(PngRows&& other) noexcept = default;
PngRows::~PngRows() = default;

kelvo::expected<PngRows, std::string> PngRows::start(std::span<const std::uint8_t> bytes) {
    std::unique_ptr<spng_ctx, Free> ctx{spng_ctx_new(0)};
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
        return kelvo::unexpected(std::move(ok.error()));
    }

    std::size_t size = 0;
    rc = spng_decoded_image_size(ctx.get(), SPNG_FMT_RGBA8, &size);
    if (rc != 0) return png_error(rc);
    if (size != std::size_t{ihdr.width} * ihdr.height * 4) {
        return kelvo::unexpected(std::string("PNG: unexpected decoded image size"));
    }

    DecodedImage image{ihdr.width, ihdr.height, std::vector<std::uint8_t>(size)};
    rc = spng_decode_image(ctx.get(), nullptr, 0, SPNG_FMT_RGBA8,
                           SPNG_DECODE_TRNS | SPNG_DECODE_PROGRESSIVE);
    if (rc != 0) return png_error(rc);
    return PngRows(std::move(ctx), std::move(image));
}

kelvo::expected<void, std::string> PngRows::decode(std::uint32_t rows) {
    const std::size_t stride = std::size_t{image_.width} * 4;
    for (std::uint32_t i = 0; i < rows && !done_; ++i) {
        // Where libspng's next row goes: an interlaced file's passes
        // revisit the rows.
        spng_row_info row{};
        int rc = spng_get_row_info(ctx_.get(), &row);
        if (rc == 0) {
            rc = spng_decode_row(ctx_.get(), image_.pixels.data() + stride * row.row_num, stride);
        }
        if (rc == SPNG_EOI) {
            done_ = true;
        } else if (rc != 0) {
            return png_error(rc);
        }
    }
    if (!done_) return {};
    // Reads the rest of the file up to IEND, so damage after the image data fails too.
    if (const int rc = spng_decode_chunks(ctx_.get()); rc != 0) return png_error(rc);
    return {};
}

DecodedImage PngRows::take() noexcept {
    done_ = false;
    return std::exchange(image_, DecodedImage{});
}

Decoded decode_png(std::span<const std::uint8_t> bytes) {
    auto rows = PngRows::start(bytes);
    if (!rows) return kelvo::unexpected(std::move(rows.error()));
    while (!rows->done()) {
        if (auto decoded = rows->decode(max_image_side); !decoded) {
            return kelvo::unexpected(std::move(decoded.error()));
        }
    }
    return rows->take();
}

// libjpeg's state for one file, at a fixed address (libjpeg's callbacks find
// it through client_data). libjpeg reports an error, and a warning (a
// truncated or corrupt stream, which it would otherwise hand back as a
// partly grey image), by a longjmp back into the call that met it, with the
// message kept here.
struct JpegSession {
    jpeg_error_mgr errors{};
    jpeg_progress_mgr progress{};
    jpeg_decompress_struct info{};
    std::jmp_buf jump{};
    std::array<char, JMSG_LENGTH_MAX> message{};
    bool created = false;

    JpegSession() = default;
    JpegSession(const JpegSession&) = delete;
    JpegSession& operator=(const JpegSession&) = delete;
    ~JpegSession() {
        // Safe on a half-made struct too: libjpeg frees what it has.
        if (created) jpeg_destroy_decompress(&info);
    }
};

namespace {

JpegSession& session_of(j_common_ptr cinfo) {
    return *static_cast<JpegSession*>(cinfo->client_data);
}

[[noreturn]] void jump_back(JpegSession& session) {
    // NOLINTNEXTLINE(cppcoreguidelines-pro-bounds-array-to-pointer-decay): jmp_buf is an array
    std::longjmp(session.jump, 1);
}

[[noreturn]] void jpeg_error_exit(j_common_ptr cinfo) {
    JpegSession& session = session_of(cinfo);
    cinfo->err->format_message(cinfo, session.message.data());
    jump_back(session);
}

// Warnings (level -1) stop as errors do; trace and advice are dropped.
void jpeg_emit_message(j_common_ptr cinfo, int level) {
    if (level < 0) jpeg_error_exit(cinfo);
}

// Progressive files with absurd scan counts take ages to decode: refused.
void jpeg_scan_limit(j_common_ptr cinfo) {
    if (cinfo->is_decompressor == 0) return;
    // libjpeg's own idiom: both structs begin with the same common fields.
    // NOLINTNEXTLINE(cppcoreguidelines-pro-type-reinterpret-cast)
    if (reinterpret_cast<j_decompress_ptr>(cinfo)->input_scan_number > 500) {
        JpegSession& session = session_of(cinfo);
        std::snprintf(session.message.data(), session.message.size(),
                      "Progressive JPEG image has more than 500 scans");
        jump_back(session);
    }
}

// One call into libjpeg, whose errors come back here through jump_back.
// Nothing in between has a destructor to skip (the call captures by
// reference, libjpeg is C), as longjmp requires.
template <class Call>
bool guarded(JpegSession& session, const Call& call) {
    // NOLINTNEXTLINE(cppcoreguidelines-pro-bounds-array-to-pointer-decay): jmp_buf is an array
    if (setjmp(session.jump) != 0) return false;
    call();
    return true;
}

kelvo::unexpected<std::string> jpeg_failure(const JpegSession& session) {
    return kelvo::unexpected(std::string("JPEG: ") + session.message.data());
}

}  // namespace

JpegRows::JpegRows(std::unique_ptr<JpegSession> session, DecodedImage image, bool four_channel,
                   bool adobe) noexcept
    : session_(std::move(session)),
      image_(std::move(image)),
      four_channel_(four_channel),
      adobe_(adobe) {}

JpegRows::JpegRows(JpegRows&& other) noexcept = default;
JpegRows& JpegRows::operator=(JpegRows&& other) noexcept = default;
JpegRows::~JpegRows() = default;

kelvo::expected<JpegRows, std::string> JpegRows::start(std::span<const std::uint8_t> bytes) {
    // The header through TurboJPEG, which also refuses files whose
    // subsampling or colour space it cannot name.
    int width = 0;
    int height = 0;
    int colorspace = 0;
    {
        TjHandle tj{tjInitDecompress()};
        if (!tj) return kelvo::unexpected(std::string("JPEG: ") + tjGetErrorStr2(nullptr));
        // libjpeg counts bytes in unsigned long, which may be narrower than
        // size_t (LLP64).
        if constexpr (sizeof(unsigned long) < sizeof(std::size_t)) {
            if (bytes.size() > std::numeric_limits<unsigned long>::max()) {
                return kelvo::unexpected(std::string("JPEG: file too large"));
            }
        }
        int subsampling = 0;
        if (tjDecompressHeader3(tj.get(), bytes.data(), static_cast<unsigned long>(bytes.size()),
                                &width, &height, &subsampling, &colorspace) != 0) {
            return kelvo::unexpected(std::string("JPEG: ") + tjGetErrorStr2(tj.get()));
        }
    }
    if (width < 0 || height < 0) return kelvo::unexpected(std::string("JPEG: negative image size"));
    if (auto ok = check_dimensions("JPEG: ", static_cast<std::uint64_t>(width),
                                   static_cast<std::uint64_t>(height));
        !ok) {
        return kelvo::unexpected(std::move(ok.error()));
    }

    auto session = std::make_unique<JpegSession>();
    JpegSession& s = *session;
    s.info.err = jpeg_std_error(&s.errors);
    s.errors.error_exit = jpeg_error_exit;
    s.errors.emit_message = jpeg_emit_message;
    s.info.client_data = &s;
    s.progress.progress_monitor = jpeg_scan_limit;
    // libjpeg converts CMYK and YCCK only to CMYK; the RGBA step is ours,
    // in the same buffer. Every other file goes straight to RGBA.
    const bool four_channel = colorspace == TJCS_CMYK || colorspace == TJCS_YCCK;
    s.created = true;
    const bool started = guarded(s, [&] {
        jpeg_create_decompress(&s.info);
        s.info.progress = &s.progress;
        jpeg_mem_src(&s.info, bytes.data(), static_cast<unsigned long>(bytes.size()));
        jpeg_read_header(&s.info, TRUE);
        s.info.out_color_space = four_channel ? JCS_CMYK : JCS_EXT_RGBA;
        // About 10% faster on 4:2:0 files, off by a few levels at most at
        // chroma edges; 4:4:4 files are unaffected. The accurate IDCT stays
        // (the fast one gains little with SIMD and costs accuracy).
        s.info.do_fancy_upsampling = FALSE;
        jpeg_start_decompress(&s.info);
    });
    if (!started) return jpeg_failure(s);
    if (s.info.output_width != static_cast<JDIMENSION>(width) ||
        s.info.output_height != static_cast<JDIMENSION>(height) || s.info.output_components != 4) {
        return kelvo::unexpected(std::string("JPEG: unexpected decoded image size"));
    }

    DecodedImage image{static_cast<std::uint32_t>(width), static_cast<std::uint32_t>(height),
                       std::vector<std::uint8_t>(static_cast<std::size_t>(width) *
                                                 static_cast<std::size_t>(height) * 4)};
    const bool adobe = four_channel && has_adobe_marker(bytes);
    return JpegRows(std::move(session), std::move(image), four_channel, adobe);
}

kelvo::expected<void, std::string> JpegRows::decode(std::uint32_t rows) {
    const std::uint32_t first = rows_done_;
    const std::uint32_t last = first + std::min(rows, image_.height - first);
    const std::size_t stride = std::size_t{image_.width} * 4;
    std::uint8_t* const pixels = image_.pixels.data();
    jpeg_decompress_struct& info = session_->info;
    const bool decoded = guarded(*session_, [&] {
        while (info.output_scanline < last) {
            // libjpeg hands back at most a few rows a call, whatever it is offered.
            std::array<JSAMPROW, 16> band{};
            const JDIMENSION count = std::min<JDIMENSION>(band.size(), last - info.output_scanline);
            for (JDIMENSION i = 0; i < count; ++i) {
                band[i] = pixels + stride * (info.output_scanline + i);
            }
            jpeg_read_scanlines(&info, band.data(), count);
        }
    });
    if (!decoded) return jpeg_failure(*session_);
    if (four_channel_) {
        cmyk_to_rgba(std::span(image_.pixels).subspan(stride * first, stride * (last - first)),
                     adobe_);
    }
    rows_done_ = last;
    // The rest of the file, to its end: damage after the last row fails too.
    if (done() && !guarded(*session_, [&] { jpeg_finish_decompress(&info); })) {
        return jpeg_failure(*session_);
    }
    return {};
}

DecodedImage JpegRows::take() noexcept {
    rows_done_ = 0;
    return std::exchange(image_, DecodedImage{});
}

Decoded decode_jpeg(std::span<const std::uint8_t> bytes) {
    auto rows = JpegRows::start(bytes);
    if (!rows) return kelvo::unexpected(std::move(rows.error()));
    if (auto decoded = rows->decode(rows->height()); !decoded) {
        return kelvo::unexpected(std::move(decoded.error()));
    }
    return rows->take();
}

Decoded decode_image(std::span<const std::uint8_t> bytes, ImageFormat format) {
    switch (format) {
        case ImageFormat::png:
            return decode_png(bytes);
        case ImageFormat::jpeg:
            return decode_jpeg(bytes);
    }
    return kelvo::unexpected(std::string("unknown image format"));
}

}  // namespace kelvo
