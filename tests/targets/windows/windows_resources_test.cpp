// The Windows resources as kelvo_hex.exe carries them: this test program is
// given the very same ones (kelvo_windows_resources) and reads them back
// from its own module.
#define WIN32_LEAN_AND_MEAN
#ifndef NOMINMAX  // libstdc++ for mingw-w64 sets it already
#define NOMINMAX
#endif
#include <windows.h>
// After windows.h, which it needs.
#include <gtest/gtest.h>
#include <shellapi.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

#include "base/files.hpp"

namespace kelvo {
namespace {

// GetModuleFileNameW returns the length without the closing NUL, so the resize leaves exactly the
// path. A failed call returns 0 and gives an empty path.
std::wstring own_path() {
    std::wstring path(32768, L'\0');
    path.resize(GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size())));
    return path;
}

// Builds an unsigned value from `size` bytes, lowest byte first: 06 00 gives 6, and 00 01 gives
// 256. At most 4 bytes fit the result, and the caller must keep `at + size` within the span, which
// doesn't check its index.
std::uint32_t le(std::span<const std::uint8_t> bytes, std::size_t at, std::size_t size) {
    std::uint32_t v = 0;
    for (std::size_t i = 0; i < size; ++i) v |= std::uint32_t{bytes[at + i]} << (8 * i);
    return v;
}

TEST(WindowsResources, VersionInformationIsTheProjectVersion) {
    const std::wstring path = own_path();
    DWORD ignored = 0;
    const DWORD size = GetFileVersionInfoSizeW(path.c_str(), &ignored);
    ASSERT_GT(size, 0u);
    std::vector<std::uint8_t> info(size);
    ASSERT_TRUE(GetFileVersionInfoW(path.c_str(), 0, size, info.data()));

    // VerQueryValueW hands out a pointer into `info`, so that buffer must outlive every use of
    // `value`.
    void* value = nullptr;
    UINT length = 0;
    ASSERT_TRUE(VerQueryValueW(info.data(), L"\\", &value, &length));
    ASSERT_GE(length, sizeof(VS_FIXEDFILEINFO));
    VS_FIXEDFILEINFO fixed{};
    std::memcpy(&fixed, value, sizeof fixed);
    EXPECT_EQ(fixed.dwSignature, 0xFEEF04BDu);
    // Each DWORD packs two 16-bit numbers, the first in the high half: major 2 and minor 5 would
    // give 0x00020005. In the LS half the patch number sits high, so the fourth number must be 0.
    EXPECT_EQ(fixed.dwFileVersionMS, (KELVO_VERSION_MAJOR << 16) | KELVO_VERSION_MINOR);
    EXPECT_EQ(fixed.dwFileVersionLS, KELVO_VERSION_PATCH << 16);
    EXPECT_EQ(fixed.dwProductVersionMS, fixed.dwFileVersionMS);
    EXPECT_EQ(fixed.dwProductVersionLS, fixed.dwFileVersionLS);
    EXPECT_EQ(fixed.dwFileType, static_cast<DWORD>(VFT_APP));

    const struct {
        const wchar_t* key;
        std::wstring expected;
    } strings[] = {
        {L"ProductVersion", L"" KELVO_VERSION},
        {L"FileVersion", L"" KELVO_VERSION},
        {L"ProductName", L"Kelvo Hex"},
        {L"OriginalFilename", L"kelvo_hex.exe"},
    };
    for (const auto& s : strings) {
        const std::wstring query = std::wstring(L"\\StringFileInfo\\040904B0\\") + s.key;
        ASSERT_TRUE(VerQueryValueW(info.data(), query.c_str(), &value, &length)) << query.size();
        // The length counts the closing NUL.
        ASSERT_GT(length, 0u);
        // For strings the length is in characters, while for the root block above it is in bytes.
        EXPECT_EQ(std::wstring(static_cast<const wchar_t*>(value), length - 1), s.expected);
    }
}

TEST(WindowsResources, IconHoldsEveryImageOfTheIcoFileUnchanged) {
    // The .ico beside this program is a copy of packaging/windows/kelvo_hex.ico.
    const std::filesystem::path ico_path =
        std::filesystem::path(own_path()).parent_path() / "kelvo_hex.ico";
    // u8string() yields char8_t, so the bytes are copied unchanged into the plain std::string the
    // reader takes.
    const std::u8string ico_utf8 = ico_path.u8string();
    const auto ico = read_file_to_bytes(std::string(ico_utf8.begin(), ico_utf8.end()));
    ASSERT_TRUE(ico.has_value()) << ico.error().message;
    ASSERT_GE(ico->size(), 6u);
    const std::uint32_t count = le(*ico, 4, 2);
    ASSERT_EQ(count, 6u);

    const HMODULE self = GetModuleHandleW(nullptr);
    // Type 14 is RT_GROUP_ICON, the directory of the icon; type 3 in the loop is RT_ICON, one
    // image each.
    const HRSRC group = FindResourceW(self, MAKEINTRESOURCEW(1), MAKEINTRESOURCEW(14));
    ASSERT_NE(group, nullptr) << "no RT_GROUP_ICON 1";
    // The pointer leads into the loaded module itself, so nothing is freed here.
    const auto* dir = static_cast<const std::uint8_t*>(LockResource(LoadResource(self, group)));
    const std::span<const std::uint8_t> grp(dir, SizeofResource(self, group));
    // GRPICONDIR: 6 bytes, then 14 bytes per entry ending in the RT_ICON id.
    ASSERT_EQ(grp.size(), 6 + 14 * count);
    ASSERT_EQ(le(grp, 4, 2), count);
    for (std::uint32_t i = 0; i < count; ++i) {
        SCOPED_TRACE(i);
        // A file entry has 16 bytes because it ends in a 4-byte offset, a group entry 14 because
        // it ends in a 2-byte id. For i = 2 they start at 38 and 34.
        const std::size_t entry = 6 + 16 * std::size_t{i};
        const std::size_t g = 6 + 14 * std::size_t{i};
        // Width, height, colours, planes and bits as in the file.
        EXPECT_EQ(std::vector<std::uint8_t>(grp.begin() + g, grp.begin() + g + 8),
                  std::vector<std::uint8_t>(ico->begin() + entry, ico->begin() + entry + 8));
        const std::uint32_t size = le(*ico, entry + 8, 4);
        const std::uint32_t offset = le(*ico, entry + 12, 4);
        // Keeps the comparison below inside the file's bytes; the sum is made in std::size_t.
        ASSERT_LE(std::size_t{offset} + size, ico->size());
        const auto id = static_cast<WORD>(le(grp, g + 12, 2));
        const HRSRC image = FindResourceW(self, MAKEINTRESOURCEW(id), MAKEINTRESOURCEW(3));
        ASSERT_NE(image, nullptr) << "no RT_ICON " << id;
        ASSERT_EQ(SizeofResource(self, image), size);
        const auto* bytes =
            static_cast<const std::uint8_t*>(LockResource(LoadResource(self, image)));
        EXPECT_TRUE(std::equal(bytes, bytes + size, ico->begin() + offset));
    }
    // The sizes Explorer asks for, from 16 to 256 (stored as 0).
    EXPECT_EQ(grp[6], 16);
    // Width is a single byte, which can't hold 256. With 6 entries the last one starts at 6 + 14 *
    // 5 = 76.
    EXPECT_EQ(grp[6 + 14 * (count - 1)], 0);
}

TEST(WindowsResources, ExplorerFindsTheIcon) {
    const std::wstring path = own_path();
    // Index -1 with no arrays asks for the number of icons; the six images form one group and
    // count once.
    EXPECT_EQ(ExtractIconExW(path.c_str(), -1, nullptr, nullptr, 0), 1u);
    HICON large = nullptr;
    HICON small_icon = nullptr;
    // One icon fetched in both sizes counts as two.
    ASSERT_EQ(ExtractIconExW(path.c_str(), 0, &large, &small_icon, 1), 2u);
    // These checks don't end the test, so whichever handle was obtained is still destroyed below.
    EXPECT_NE(large, nullptr);
    EXPECT_NE(small_icon, nullptr);
    if (large != nullptr) DestroyIcon(large);
    if (small_icon != nullptr) DestroyIcon(small_icon);
}

}  // namespace
}  // namespace kelvo
