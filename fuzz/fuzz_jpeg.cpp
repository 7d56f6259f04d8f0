// libFuzzer target: any bytes through the JPEG decoder. Besides the sanitizers,
// it checks the decoder's contract: an image of the stated size, or an error
// message that is not empty.

#include <cstddef>
#include <cstdint>
#include <span>

#include "features.hpp"
#include "world/image_decode.hpp"

namespace {

// The first start-of-frame marker (baseline, progressive, arithmetic, ...) and
// its component count, or 0.
std::uint32_t frame_kind(const std::uint8_t* data, std::size_t size) {
    for (std::size_t i = 0; i + 9 < size; ++i) {
        const std::uint8_t m = data[i + 1];
        if (data[i] == 0xff && m >= 0xc0 && m <= 0xcf && m != 0xc4 && m != 0xc8 && m != 0xcc) {
            return (std::uint32_t{m} << 8) | kelvo::fuzz::capped(data[i + 9], 5);
        }
    }
    return 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto image = kelvo::decode_jpeg(std::span(data, size));
    const bool ok = image.has_value();
    if (ok) {
        if (image->width == 0 || image->height == 0 ||
            image->pixels.size() != std::size_t{image->width} * image->height * 4) {
            __builtin_trap();
        }
    } else if (image.error().empty()) {
        __builtin_trap();
    }

    kelvo::fuzz::feature(ok ? 1 : 2, frame_kind(data, size));
    if (!ok) kelvo::fuzz::text_feature(3, image.error());
    return 0;
}
