/*
 * Reads whole files into a string or a byte vector, and checks or repairs UTF-8. Both readers
 * share one loop that fills a growing buffer until a read returns 0; the string reader then
 * refuses text that is not well-formed. The validator and the lossy converter walk the bytes with
 * the same sequence scanner, so they agree on what is invalid.
 */
#include "base/files.hpp"

#include <utility>

#include "base/os.hpp"

namespace kelvo {
namespace {

template <class Buffer>
kelvo::expected<Buffer, IoError> read_whole(const std::string& path) {
    auto file = os::InputFile::open(path);
    if (!file) return kelvo::unexpected(std::move(file.error()));

    Buffer buffer;
    // The size is only a hint: the file may change while it is read.
    const std::size_t hint = file->size_hint();
    // One byte beyond the hint leaves room for the read that reports the end: a 100-byte file
    // fills 100 of 101 bytes, then reads 0 without the buffer doubling.
    buffer.resize(hint > 0 ? hint + 1 : 4096);
    std::size_t filled = 0;
    for (;;) {
        // Growing first keeps the read size above zero; a zero-size read would return 0 and look
        // like the end of the file.
        if (filled == buffer.size()) buffer.resize(buffer.size() * 2);
        auto n = file->read(buffer.data() + filled, buffer.size() - filled);
        if (!n) return kelvo::unexpected(std::move(n.error()));
        if (*n == 0) break;
        filled += *n;
    }
    buffer.resize(filled);
    return buffer;
}

// Length of the well-formed UTF-8 sequence at `i`, or 0 with `consumed` set
// to the length of its maximal ill-formed prefix (at least 1).
std::size_t sequence_at(std::string_view s, std::size_t i, std::size_t& consumed) {
    const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
    const unsigned char b0 = byte(i);
    consumed = 1;
    if (b0 < 0x80) return 1;
    std::size_t need = 0;
    unsigned char lo = 0x80;
    unsigned char hi = 0xBF;
    if (b0 >= 0xC2 && b0 <= 0xDF) {
        need = 1;
    } else if (b0 >= 0xE0 && b0 <= 0xEF) {
        need = 2;
        // The narrowed bounds on the second byte refuse overlong forms (after E0 and F0),
        // surrogates (after ED) and code points above U+10FFFF (after F4).
        if (b0 == 0xE0) lo = 0xA0;
        if (b0 == 0xED) hi = 0x9F;
    } else if (b0 >= 0xF0 && b0 <= 0xF4) {
        need = 3;
        if (b0 == 0xF0) lo = 0x90;
        if (b0 == 0xF4) hi = 0x8F;
    } else {
        return 0;
    }
    for (std::size_t k = 1; k <= need; ++k) {
        if (i + k >= s.size()) return 0;
        const unsigned char b = byte(i + k);
        // Only the second byte has a narrowed range.
        const bool ok = k == 1 ? (b >= lo && b <= hi) : (b >= 0x80 && b <= 0xBF);
        if (!ok) return 0;
        // For E2 82 41 this stops at 2, so utf8_lossy() writes one U+FFFD for the first two bytes
        // and looks at 41 afresh.
        consumed = k + 1;
    }
    return need + 1;
}

}  // namespace

std::string join_path(std::string_view folder, std::string_view name) {
    std::string path(folder);
    if (!os::joins_without_separator(path)) path += os::path_separator();
    path += name;
    return path;
}

bool is_valid_utf8(std::string_view bytes) {
    std::size_t i = 0;
    while (i < bytes.size()) {
        std::size_t consumed = 0;
        const std::size_t len = sequence_at(bytes, i, consumed);
        if (len == 0) return false;
        i += len;
    }
    return true;
}

std::string utf8_lossy(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
    std::size_t i = 0;
    while (i < bytes.size()) {
        std::size_t consumed = 0;
        const std::size_t len = sequence_at(bytes, i, consumed);
        if (len == 0) {
            out += "\xEF\xBF\xBD";
            i += consumed;
        } else {
            out.append(bytes.substr(i, len));
            i += len;
        }
    }
    return out;
}

kelvo::expected<std::string, IoError> read_file_to_string(const std::string& path) {
    auto text = read_whole<std::string>(path);
    if (text && !is_valid_utf8(*text)) {
        return kelvo::unexpected(IoError{std::make_error_code(std::errc::illegal_byte_sequence),
                                         "stream did not contain valid UTF-8"});
    }
    return text;
}

kelvo::expected<std::vector<std::uint8_t>, IoError> read_file_to_bytes(const std::string& path) {
    return read_whole<std::vector<std::uint8_t>>(path);
}

}  // namespace kelvo
