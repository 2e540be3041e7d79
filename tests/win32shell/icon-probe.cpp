// Reads the icon resource MAINICON of a program file the way the system's
// shell does, and prints what it holds:
//   loaded <1 when LoadIconW gives an icon, else 0>
//   image <width> <height> <bits per pixel> <alpha: zero|used> <mask bits per pixel>
// (one line an image). Exits 1 when the file has no MAINICON.
// Usage: icon-probe <program.exe>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <windows.h>

namespace {

#pragma pack(push, 2)
// The layout of an RT_GROUP_ICON resource: a header, then one entry an image.
struct GroupHeader {
    std::uint16_t reserved;
    std::uint16_t type;
    std::uint16_t count;
};
struct GroupEntry {
    std::uint8_t width;
    std::uint8_t height;
    std::uint8_t colours;
    std::uint8_t reserved;
    std::uint16_t planes;
    std::uint16_t bitCount;
    std::uint32_t bytes;
    std::uint16_t id;
};
#pragma pack(pop)

const void* resource(HMODULE module, LPCWSTR name, LPCWSTR type, DWORD* size) {
    const HRSRC found = FindResourceW(module, name, type);
    if (found == nullptr)
        return nullptr;
    *size = SizeofResource(module, found);
    return LockResource(LoadResource(module, found));
}

// An icon image is a bitmap of twice its height: the colours, then a mask of
// one bit a pixel, each row padded to four bytes.
void printImage(const BITMAPINFOHEADER& header, const std::uint8_t* pixels, DWORD available) {
    const LONG width = header.biWidth;
    const LONG height = header.biHeight / 2;
    const auto colourRow = static_cast<DWORD>(((width * header.biBitCount + 31) / 32) * 4);
    const auto maskRow = static_cast<DWORD>(((width + 31) / 32) * 4);
    const DWORD colourBytes = colourRow * static_cast<DWORD>(height);
    const DWORD maskBytes = maskRow * static_cast<DWORD>(height);
    bool alphaUsed = false;
    if (header.biBitCount == 32 && colourBytes <= available) {
        for (DWORD i = 3; i < colourBytes; i += 4)
            alphaUsed = alphaUsed || pixels[i] != 0;
    }
    const int maskBits = colourBytes + maskBytes <= available ? 1 : 0;
    std::printf("image %ld %ld %u %s %d\n", width, height, header.biBitCount,
                alphaUsed ? "used" : "zero", maskBits);
}

} // namespace

int wmain(int argc, wchar_t** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: icon-probe <program.exe>\n");
        return 2;
    }
    const HMODULE module = LoadLibraryExW(argv[1], nullptr, LOAD_LIBRARY_AS_DATAFILE);
    if (module == nullptr) {
        std::fprintf(stderr, "cannot load %ls: %lu\n", argv[1], GetLastError());
        return 2;
    }
    std::printf("loaded %d\n", LoadIconW(module, L"MAINICON") != nullptr ? 1 : 0);
    DWORD groupSize = 0;
    const auto* group =
        static_cast<const std::uint8_t*>(resource(module, L"MAINICON", RT_GROUP_ICON, &groupSize));
    int result = 1;
    if (group != nullptr && groupSize >= sizeof(GroupHeader)) {
        result = 0;
        GroupHeader header;
        std::memcpy(&header, group, sizeof header);
        for (std::uint16_t i = 0; i < header.count; ++i) {
            GroupEntry entry;
            const std::size_t offset = sizeof header + i * sizeof entry;
            if (offset + sizeof entry > groupSize)
                break;
            std::memcpy(&entry, group + offset, sizeof entry);
            DWORD imageSize = 0;
            const auto* image = static_cast<const std::uint8_t*>(
                resource(module, MAKEINTRESOURCEW(entry.id), RT_ICON, &imageSize));
            if (image == nullptr || imageSize < sizeof(BITMAPINFOHEADER))
                continue;
            BITMAPINFOHEADER bitmap;
            std::memcpy(&bitmap, image, sizeof bitmap);
            const DWORD palette = bitmap.biBitCount <= 8 ? (4u << bitmap.biBitCount) : 0;
            const DWORD start = bitmap.biSize + palette;
            printImage(bitmap, image + start, imageSize > start ? imageSize - start : 0);
        }
    }
    FreeLibrary(module);
    std::fflush(stdout);
    return result;
}
