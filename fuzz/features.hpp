#pragma once

// Extra coverage features for libFuzzer. The libraries are not instrumented,
// so without these libFuzzer would see only our thin wrapper and keep hardly
// any inputs. Distinct outcomes (each error message, each kind of image)
// become distinct features, so inputs that reach them are kept and mutated.

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace kelvo::fuzz {

inline constexpr std::size_t feature_count = 4096;

// libFuzzer reads this section as additional counters (Linux): it has to be
// a plain mutable array of bytes, placed there by the linker.
// NOLINTBEGIN(cppcoreguidelines-avoid-c-arrays,modernize-avoid-c-arrays,cppcoreguidelines-avoid-non-const-global-variables)
__attribute__((
    section("__libfuzzer_extra_counters"))) inline std::uint8_t extra_counters[feature_count];
// NOLINTEND(cppcoreguidelines-avoid-c-arrays,modernize-avoid-c-arrays,cppcoreguidelines-avoid-non-const-global-variables)

inline void feature(std::uint32_t kind, std::uint32_t value) {
    std::uint32_t h = kind * 0x9e3779b1U ^ value;
    h ^= h >> 15;
    h *= 0x2c1b3c6dU;
    h ^= h >> 12;
    extra_counters[h % feature_count]++;
}

// Numbers (decimal, or hex after "0x") are skipped: messages that differ only
// in a size or a marker code are one outcome, not thousands.
inline void text_feature(std::uint32_t kind, std::string_view text) {
    const auto is_hex = [](char c) {
        return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
    };
    std::uint32_t h = 2166136261U;  // FNV-1a
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '0' && i + 1 < text.size() && text[i + 1] == 'x') {
            for (i += 2; i < text.size() && is_hex(text[i]);) ++i;
            if (i == text.size()) break;
        }
        const char c = text[i];
        if (c >= '0' && c <= '9') continue;
        h = (h ^ static_cast<unsigned char>(c)) * 16777619U;
    }
    feature(kind, h);
}

inline std::uint32_t capped(std::uint32_t v, std::uint32_t max) {
    return v < max ? v : max;
}

}  // namespace kelvo::fuzz
