// Writes out the version information of a Windows program, as the file's properties show it:
// its file and product version numbers, then each text that it holds in the language it names
// first, one "Name: text" line each. Exits with 1, writing nothing, when the program has none.
// Usage: print_version_info PROGRAM.exe
#include <windows.h>

#include <cstdio>
#include <vector>

#include "program_resources.h"

namespace {

// The texts of a version resource that Windows names, in the order they are written out.
const char* const textNames[] = {
    "Comments",       "CompanyName",      "FileDescription", "FileVersion",    "InternalName",
    "LegalCopyright", "OriginalFilename", "ProductName",     "ProductVersion",
};

// A language and code page of \VarFileInfo\Translation, which names the block of the texts.
struct Translation {
    WORD language;
    WORD codePage;
};

void PrintVersionNumber(const char* what, DWORD high, DWORD low) {
    std::printf("%s: %u.%u.%u.%u\n", what, HIWORD(high), LOWORD(high), HIWORD(low), LOWORD(low));
}

}  // namespace

int main(int argc, char** argv) {
    const char* path = ProgramArgument(argc, argv);
    if (path == nullptr) return 2;
    WriteOutputAsItIs();

    DWORD ignored = 0;
    DWORD size = GetFileVersionInfoSizeA(path, &ignored);
    std::vector<char> info(size);
    if (size == 0 || !GetFileVersionInfoA(path, 0, size, info.data())) {
        std::fprintf(stderr, "%s has no version information\n", path);
        return 1;
    }
    void* value = nullptr;
    UINT length = 0;
    if (!VerQueryValueA(info.data(), "\\", &value, &length) || length < sizeof(VS_FIXEDFILEINFO)) {
        std::fprintf(stderr, "%s has no version numbers\n", path);
        return 1;
    }
    const auto* fixed = static_cast<const VS_FIXEDFILEINFO*>(value);
    PrintVersionNumber("file version", fixed->dwFileVersionMS, fixed->dwFileVersionLS);
    PrintVersionNumber("product version", fixed->dwProductVersionMS, fixed->dwProductVersionLS);

    if (!VerQueryValueA(info.data(), "\\VarFileInfo\\Translation", &value, &length) ||
        length < sizeof(Translation)) {
        std::fprintf(stderr, "%s names no language for its texts\n", path);
        return 1;
    }
    const auto* translation = static_cast<const Translation*>(value);
    for (const char* name : textNames) {
        char query[64];
        std::snprintf(query, sizeof query, "\\StringFileInfo\\%04X%04X\\%s", translation->language,
                      translation->codePage, name);
        if (VerQueryValueA(info.data(), query, &value, &length) && length > 0) {
            std::printf("%s: %s\n", name, static_cast<const char*>(value));
        }
    }
    return std::fflush(stdout) == 0 ? 0 : 1;
}
