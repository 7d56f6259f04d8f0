// libFuzzer target: any bytes through the PNG decoder. Besides the sanitizers,
// it checks the decoder's contract: an image of the stated size, or an error
// message that is not empty.

#include <cstddef>
#include <cstdint>
#include <span>

#include "features.hpp"
#include "world/image_decode.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto image = kelvo::decode_png(std::span(data, size));
    const bool ok = image.has_value();
    if (ok) {
        if (image->width == 0 || image->height == 0 ||
            image->pixels.size() != std::size_t{image->width} * image->height * 4) {
            __builtin_trap();
        }
    } else if (image.error().empty()) {
        __builtin_trap();
    }

    // IHDR's bit depth, colour type and interlace method, with the outcome.
    std::uint32_t kind = 0;
    if (size >= 29 && data[12] == 'I' && data[13] == 'H' && data[14] == 'D' && data[15] == 'R') {
        using kelvo::fuzz::capped;
        kind = 1 + (capped(data[24], 17) << 8 | capped(data[25], 7) << 4 | capped(data[28], 2));
    }
    kelvo::fuzz::feature(ok ? 1 : 2, kind);
    if (!ok) kelvo::fuzz::text_feature(3, image.error());
    return 0;
}
