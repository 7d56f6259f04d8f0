// libFuzzer target: any bytes through the PNG decoder. Besides the sanitizers,
// it checks the decoder's contract: an image of the stated size, or an error
// message and nothing else.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "features.hpp"
#include "world/image_decode_core.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    kelvo::DecodedImage image;
    std::string error;
    const bool ok = kelvo::decode_png_into(std::span(data, size), image, error);
    if (ok) {
        if (image.width == 0 || image.height == 0 ||
            image.pixels.size() != std::size_t{image.width} * image.height * 4) {
            __builtin_trap();
        }
    } else if (error.empty() || image.width != 0 || image.height != 0 || !image.pixels.empty()) {
        __builtin_trap();
    }

    // IHDR's bit depth, colour type and interlace method, with the outcome.
    std::uint32_t kind = 0;
    if (size >= 29 && data[12] == 'I' && data[13] == 'H' && data[14] == 'D' && data[15] == 'R') {
        using kelvo::fuzz::capped;
        kind = 1 + (capped(data[24], 17) << 8 | capped(data[25], 7) << 4 | capped(data[28], 2));
    }
    kelvo::fuzz::feature(ok ? 1 : 2, kind);
    if (!ok) kelvo::fuzz::text_feature(3, error);
    return 0;
}
