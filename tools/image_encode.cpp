/*
 * Encodes 8-bit pixels held in memory into a complete PNG or JPEG file, also in memory, and hands
 * back library failures as text prefixed with the format. Each public encoder first checks
 * dimensions against buffer size, because the C libraries get a bare pointer and trust the
 * dimensions. PNG goes through libspng; RGB, grey and YCCK share one TurboJPEG routine; plain CMYK
 * goes through libjpeg, with its own error handler and output destination. libspng and TurboJPEG
 * resources sit in unique_ptrs with small deleters, while write_cmyk releases libjpeg's state by
 * hand on both its exits.
 */
#include "image_encode.hpp"

#include <spng.h>
#include <turbojpeg.h>

// jpeglib.h needs size_t and FILE declared first.
#include <jpeglib.h>

#include <cstddef>
#include <cstdio>
// After jpeglib.h, which it needs.
#include <jerror.h>

#include <array>
#include <csetjmp>
#include <cstdlib>
#include <limits>
#include <memory>
#include <new>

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
// TurboJPEG allocates its output with its own allocator, so the buffer has to go back through
// tjFree.
struct TjFree {
    void operator()(unsigned char* p) const noexcept { tjFree(p); }
};

// Must agree with channels(): encode_png sizes the buffer by that function and declares the layout
// to libspng by this one.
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
    // Reached only by a value outside the enumerators; channels() falls back to the matching 4
    // samples.
    return SPNG_COLOR_TYPE_TRUECOLOR_ALPHA;
}

kelvo::unexpected<std::string> png_error(int code) {
    return kelvo::unexpected(std::string("PNG: ") + spng_strerror(code));
}

// Width and height that both libraries accept, with a buffer of the right size.
kelvo::expected<void, std::string> check_input(std::uint32_t width, std::uint32_t height,
                                               std::uint32_t samples, std::size_t size) {
    // Without this test a zero dimension with an empty buffer would pass the size comparison
    // below.
    if (width == 0 || height == 0) return kelvo::unexpected(std::string("zero width or height"));
    // TurboJPEG takes dimensions as int, so anything larger would not survive the casts in
    // compress_jpeg.
    if (width > static_cast<std::uint32_t>(std::numeric_limits<int>::max()) ||
        height > static_cast<std::uint32_t>(std::numeric_limits<int>::max())) {
        return kelvo::unexpected(std::string("image too large"));
    }
    // The match must be exact: 3 by 2 RGB pixels need 18 bytes, no more and no fewer. Widening
    // before multiplying matters: 65536 * 65536 * 4 would wrap to 0 in 32 bits.
    if (size != std::size_t{width} * height * samples) {
        return kelvo::unexpected(std::string("pixel buffer has ") + std::to_string(size) +
                                 " bytes, expected " +
                                 std::to_string(std::size_t{width} * height * samples));
    }
    return {};
}

// The message already carries its "JPEG: " prefix, so callers pass it on unchanged, unlike that of
// check_input, which they prefix themselves.
kelvo::expected<void, std::string> check_quality(int quality) {
    if (quality < 1 || quality > 100) {
        return kelvo::unexpected(std::string("JPEG: quality must be 1..100"));
    }
    return {};
}

kelvo::expected<std::vector<std::uint8_t>, std::string> compress_jpeg(
    std::uint32_t width, std::uint32_t height, std::span<const std::uint8_t> pixels, int quality,
    int pixel_format, int subsampling) {
    // Bytes per pixel follow from the format: 3 for TJPF_RGB, 1 for TJPF_GRAY, 4 for TJPF_CMYK.
    const auto samples = static_cast<std::uint32_t>(tjPixelSize[pixel_format]);
    if (auto ok = check_input(width, height, samples, pixels.size()); !ok) {
        return kelvo::unexpected("JPEG: " + ok.error());
    }
    if (auto ok = check_quality(quality); !ok) return kelvo::unexpected(ok.error());
    std::unique_ptr<void, TjDestroy> tj{tjInitCompress()};
    // There is no handle to ask when creation fails; a null one fetches that error.
    if (!tj) return kelvo::unexpected(std::string("JPEG: ") + tjGetErrorStr2(nullptr));

    // A null pointer makes TurboJPEG allocate the output itself and set size to the bytes used.
    // The 0 passed after the width is the pitch and means rows without padding, as check_input
    // requires.
    unsigned char* out = nullptr;
    unsigned long size = 0;
    const int rc =
        tjCompress2(tj.get(), pixels.data(), static_cast<int>(width), 0, static_cast<int>(height),
                    pixel_format, &out, &size, subsampling, quality, TJFLAG_ACCURATEDCT);
    // TurboJPEG may have allocated the buffer even when it fails.
    std::unique_ptr<unsigned char, TjFree> owned{out};
    if (rc != 0) return kelvo::unexpected(std::string("JPEG: ") + tjGetErrorStr2(tj.get()));
    return std::vector<std::uint8_t>(owned.get(), owned.get() + size);
}

// libjpeg reports a failure by calling error_exit, which must not return;
// this one jumps back into write_cmyk with the message.
struct JpegErrorJump {
    // Must stay first, as jpeg_error_jump turns the pointer to it back into a pointer to the whole
    // struct.
    jpeg_error_mgr mgr;
    // Valid only while the write_cmyk call that filled it is still running.
    std::jmp_buf jump;
    std::array<char, JMSG_LENGTH_MAX> message;
};

[[noreturn]] void jpeg_error_jump(j_common_ptr cinfo) {
    // NOLINTNEXTLINE(cppcoreguidelines-pro-type-reinterpret-cast): mgr is the first member
    auto* err = reinterpret_cast<JpegErrorJump*>(cinfo->err);
    // The text is formatted before the jump, while cinfo is still intact; write_cmyk destroys it
    // on landing.
    err->mgr.format_message(cinfo, err->message.data());
    // NOLINTNEXTLINE(cppcoreguidelines-pro-bounds-array-to-pointer-decay): jmp_buf is an array
    std::longjmp(err->jump, 1);
}

// libjpeg's output, appended to a vector in blocks. libjpeg is C: a failure
// to grow the vector goes back through error_exit, never as an exception.
struct VectorDest {
    jpeg_destination_mgr mgr;  // first: libjpeg hands back a pointer to it
    // Not owned: points at the vector in encode_jpeg_cmyk.
    std::vector<std::uint8_t>* out;
    std::array<JOCTET, 4096> block;
};

VectorDest* vector_dest(j_compress_ptr cinfo) {
    // NOLINTNEXTLINE(cppcoreguidelines-pro-type-reinterpret-cast): mgr is the first member
    return reinterpret_cast<VectorDest*>(cinfo->dest);
}

void append_block(j_compress_ptr cinfo, std::size_t count) {
    VectorDest* dest = vector_dest(cinfo);
    // The failure is only noted in the handler and raised after it, since a longjmp out of a catch
    // block would skip the end of the exception's handling.
    bool grown = true;
    try {
        dest->out->insert(dest->out->end(), dest->block.begin(),
                          dest->block.begin() + static_cast<std::ptrdiff_t>(count));
    } catch (const std::bad_alloc&) {
        grown = false;
    }
    if (!grown) {
        cinfo->err->msg_code = JERR_OUT_OF_MEMORY;
        // libjpeg's own idiom: both structs begin with the same common fields.
        // NOLINTNEXTLINE(cppcoreguidelines-pro-type-reinterpret-cast)
        cinfo->err->error_exit(reinterpret_cast<j_common_ptr>(cinfo));
    }
    // Offers the whole block for reuse, now that its bytes are in the vector.
    dest->mgr.next_output_byte = dest->block.data();
    dest->mgr.free_in_buffer = dest->block.size();
}

void vector_dest_init(j_compress_ptr cinfo) {
    VectorDest* dest = vector_dest(cinfo);
    dest->mgr.next_output_byte = dest->block.data();
    dest->mgr.free_in_buffer = dest->block.size();
}

boolean vector_dest_empty(j_compress_ptr cinfo) {
    // libjpeg expects the full block to be taken here, whatever free_in_buffer says at this
    // moment.
    append_block(cinfo, vector_dest(cinfo)->block.size());
    return TRUE;
}

void vector_dest_term(j_compress_ptr cinfo) {
    const VectorDest* dest = vector_dest(cinfo);
    // Appends the partly filled last block. For a 10000-byte file, two full blocks hold 8192 bytes
    // and 2288 stay free in the third, so 4096 - 2288 = 1808 are added.
    append_block(cinfo, dest->block.size() - dest->mgr.free_in_buffer);
}

// Everything here has trivial destructors, as longjmp requires. On failure
// it returns false with err->message filled.
bool write_cmyk(const std::uint8_t* cmyk, JDIMENSION width, JDIMENSION height, int quality,
                bool adobe_marker, JpegErrorJump* err, VectorDest* dest) {
    jpeg_compress_struct cinfo{};
    cinfo.err = jpeg_std_error(&err->mgr);
    // Has to follow jpeg_std_error, which installs a default error_exit that ends the process.
    // Both precede jpeg_create_compress, which can already fail.
    err->mgr.error_exit = jpeg_error_jump;
    // NOLINTNEXTLINE(cppcoreguidelines-pro-bounds-array-to-pointer-decay): jmp_buf is an array
    if (setjmp(err->jump) != 0) {
        // Any libjpeg error below lands here. Bytes already appended stay in the vector, and the
        // caller drops them.
        jpeg_destroy_compress(&cinfo);
        return false;
    }
    jpeg_create_compress(&cinfo);
    dest->mgr.init_destination = vector_dest_init;
    dest->mgr.empty_output_buffer = vector_dest_empty;
    dest->mgr.term_destination = vector_dest_term;
    cinfo.dest = &dest->mgr;
    cinfo.image_width = width;
    cinfo.image_height = height;
    cinfo.input_components = 4;
    cinfo.in_color_space = JCS_CMYK;
    // Reads in_color_space, so that is set first, and resets the other parameters, so the choices
    // below come after.
    jpeg_set_defaults(&cinfo);
    jpeg_set_colorspace(&cinfo, JCS_CMYK);  // 4:4:4, turns the Adobe marker on
    // Comes after jpeg_set_colorspace, which would overwrite it.
    cinfo.write_Adobe_marker = adobe_marker ? TRUE : FALSE;
    // TRUE keeps the quantisation tables within baseline range even at low quality.
    jpeg_set_quality(&cinfo, quality, TRUE);
    cinfo.dct_method = JDCT_ISLOW;
    jpeg_start_compress(&cinfo, TRUE);
    const std::size_t stride = std::size_t{width} * 4;
    // jpeg_write_scanlines advances next_scanline, which both ends the loop and selects the next
    // row.
    while (cinfo.next_scanline < cinfo.image_height) {
        // libjpeg's row type is not const, but it only reads the input rows.
        // NOLINTNEXTLINE(cppcoreguidelines-pro-type-const-cast)
        auto* row = const_cast<JSAMPROW>(cmyk + stride * cinfo.next_scanline);
        jpeg_write_scanlines(&cinfo, &row, 1);
    }
    // Flushes the last block through vector_dest_term; without it the file would lack its end.
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    return true;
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

kelvo::expected<std::vector<std::uint8_t>, std::string> encode_png(
    std::uint32_t width, std::uint32_t height, PngColor color,
    std::span<const std::uint8_t> pixels) {
    if (auto ok = check_input(width, height, channels(color), pixels.size()); !ok) {
        return kelvo::unexpected("PNG: " + ok.error());
    }
    std::unique_ptr<spng_ctx, SpngCtxFree> ctx{spng_ctx_new(SPNG_CTX_ENCODER)};
    if (!ctx) return png_error(SPNG_EMEM);

    // Must be set before encoding, so that libspng collects the file in memory for
    // spng_get_png_buffer.
    int rc = spng_set_option(ctx.get(), SPNG_ENCODE_TO_BUFFER, 1);
    if (rc != 0) return png_error(rc);
    spng_ihdr ihdr{};
    ihdr.width = width;
    ihdr.height = height;
    ihdr.bit_depth = 8;
    ihdr.color_type = png_color_type(color);
    rc = spng_set_ihdr(ctx.get(), &ihdr);
    if (rc != 0) return png_error(rc);
    // SPNG_FMT_PNG says the pixels are laid out as the header describes; the finalize flag writes
    // the closing chunk.
    rc = spng_encode_image(ctx.get(), pixels.data(), pixels.size(), SPNG_FMT_PNG,
                           SPNG_ENCODE_FINALIZE);
    if (rc != 0) return png_error(rc);

    std::size_t size = 0;
    int error = 0;
    std::unique_ptr<void, CFree> buffer{spng_get_png_buffer(ctx.get(), &size, &error)};
    // A null buffer without an error code is reported as out of memory.
    if (!buffer) return png_error(error != 0 ? error : SPNG_EMEM);
    const auto* data = static_cast<const std::uint8_t*>(buffer.get());
    return std::vector<std::uint8_t>(data, data + size);
}

kelvo::expected<std::vector<std::uint8_t>, std::string> encode_jpeg(
    std::uint32_t width, std::uint32_t height, std::span<const std::uint8_t> rgb, int quality,
    JpegSampling sampling) {
    return compress_jpeg(width, height, rgb, quality, TJPF_RGB,
                         sampling == JpegSampling::s420 ? TJSAMP_420 : TJSAMP_444);
}

kelvo::expected<std::vector<std::uint8_t>, std::string> encode_jpeg_grey(
    std::uint32_t width, std::uint32_t height, std::span<const std::uint8_t> grey, int quality) {
    return compress_jpeg(width, height, grey, quality, TJPF_GRAY, TJSAMP_GRAY);
}

kelvo::expected<std::vector<std::uint8_t>, std::string> encode_jpeg_ycck(
    std::uint32_t width, std::uint32_t height, std::span<const std::uint8_t> cmyk, int quality,
    JpegSampling sampling) {
    return compress_jpeg(width, height, cmyk, quality, TJPF_CMYK,
                         sampling == JpegSampling::s420 ? TJSAMP_420 : TJSAMP_444);
}

kelvo::expected<std::vector<std::uint8_t>, std::string> encode_jpeg_cmyk(
    std::uint32_t width, std::uint32_t height, std::span<const std::uint8_t> cmyk, int quality,
    AdobeMarker marker) {
    if (auto ok = check_input(width, height, 4, cmyk.size()); !ok) {
        return kelvo::unexpected("JPEG: " + ok.error());
    }
    if (auto ok = check_quality(quality); !ok) return kelvo::unexpected(ok.error());
    // libjpeg's own limit is far below the one in check_input, so it is tested separately before
    // any encoding starts.
    if (width > JPEG_MAX_DIMENSION || height > JPEG_MAX_DIMENSION) {
        return kelvo::unexpected(std::string("JPEG: image too large"));
    }
    // The vector lives here and write_cmyk sees only a pointer, so the longjmp never skips its
    // destructor.
    std::vector<std::uint8_t> file;
    JpegErrorJump err{};
    VectorDest dest{};
    dest.out = &file;
    if (!write_cmyk(cmyk.data(), width, height, quality, marker == AdobeMarker::with, &err,
                    &dest)) {
        return kelvo::unexpected(std::string("JPEG: ") + err.message.data());
    }
    return file;
}

}  // namespace kelvo::tools
