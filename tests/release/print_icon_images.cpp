// Writes out the images of a Windows program's icon, the first icon group in its resources,
// which is the one the file's icon shows: one "WIDTHxHEIGHT FORMAT" line each, FORMAT being PNG
// for an image stored compressed and BMP for a bitmap. Each image is made into an icon as the
// system makes it, and the size written is the one that icon has; an image that the system
// cannot read, or whose size is not the one its group says, ends the run with 1.
// Usage: print_icon_images PROGRAM.exe
#include <windows.h>

#include <cstdio>
#include <cstring>

#include "program_resources.h"

namespace {

// The layout of an RT_GROUP_ICON resource: a header and one entry for each image, the image
// itself being the RT_ICON resource of the entry's id. Its fields are packed to two bytes.
#pragma pack(push, 2)
struct IconGroupEntry {
    BYTE width;  // 0 stands for 256
    BYTE height;
    BYTE colourCount;
    BYTE reserved;
    WORD planes;
    WORD bitCount;
    DWORD bytes;
    WORD id;
};
struct IconGroupHeader {
    WORD reserved;
    WORD type;  // 1 for icons
    WORD count;
};
#pragma pack(pop)

const BYTE pngSignature[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};

BOOL CALLBACK TakeFirstName(HMODULE, LPCSTR, LPSTR name, LONG_PTR found) {
    *reinterpret_cast<LPCSTR*>(found) = name;
    return FALSE;
}

// The width and height of the icon that the system makes of an image at its own size, or
// false when it makes none.
bool IconSize(const BYTE* image, DWORD size, int& width, int& height) {
    HICON icon = CreateIconFromResourceEx(const_cast<BYTE*>(image), size, TRUE, 0x00030000, 0, 0,
                                          LR_DEFAULTCOLOR);
    ICONINFO parts = {};
    if (icon == nullptr || !GetIconInfo(icon, &parts)) return false;
    BITMAP colour = {};
    bool measured = parts.hbmColor != nullptr && GetObjectA(parts.hbmColor, sizeof colour, &colour);
    width = colour.bmWidth;
    height = colour.bmHeight;
    DeleteObject(parts.hbmColor);
    DeleteObject(parts.hbmMask);
    DestroyIcon(icon);
    return measured;
}

}  // namespace

int main(int argc, char** argv) {
    const char* path = ProgramArgument(argc, argv);
    if (path == nullptr) return 2;
    HMODULE program = LoadProgramAsData(path);
    if (program == nullptr) return 1;
    WriteOutputAsItIs();

    LPCSTR groupName = nullptr;
    EnumResourceNamesA(program, RT_GROUP_ICON, TakeFirstName,
                       reinterpret_cast<LONG_PTR>(&groupName));
    DWORD groupSize = 0;
    const BYTE* group = groupName != nullptr
                            ? ResourceBytes(program, groupName, RT_GROUP_ICON, groupSize)
                            : nullptr;
    if (group == nullptr || groupSize < sizeof(IconGroupHeader)) {
        std::fprintf(stderr, "%s has no icon\n", path);
        return 1;
    }
    IconGroupHeader header;
    std::memcpy(&header, group, sizeof header);
    if (groupSize < sizeof header + header.count * sizeof(IconGroupEntry)) {
        std::fprintf(stderr, "%s: the icon's group is cut short\n", path);
        return 1;
    }
    for (WORD k = 0; k < header.count; ++k) {
        IconGroupEntry entry;
        std::memcpy(&entry, group + sizeof header + k * sizeof entry, sizeof entry);
        DWORD size = 0;
        const BYTE* image = ResourceBytes(program, MAKEINTRESOURCEA(entry.id), RT_ICON, size);
        int width = 0;
        int height = 0;
        if (image == nullptr || !IconSize(image, size, width, height)) {
            std::fprintf(stderr, "%s: the icon's image %u cannot be read\n", path, entry.id);
            return 1;
        }
        const int groupWidth = entry.width == 0 ? 256 : entry.width;
        const int groupHeight = entry.height == 0 ? 256 : entry.height;
        if (width != groupWidth || height != groupHeight) {
            std::fprintf(stderr, "%s: the icon's group says %dx%d of an image of %dx%d\n", path,
                         groupWidth, groupHeight, width, height);
            return 1;
        }
        const bool png = size >= sizeof pngSignature &&
                         std::memcmp(image, pngSignature, sizeof pngSignature) == 0;
        std::printf("%dx%d %s\n", width, height, png ? "PNG" : "BMP");
    }
    return std::fflush(stdout) == 0 ? 0 : 1;
}
