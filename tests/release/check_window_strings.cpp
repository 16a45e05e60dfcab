// Checks that the string table in a program's resources is the Windows program's, as written in
// res/strings.inc: it holds each of those texts as written, and nothing else, none of
// kestrova-cli's own texts (res/cli_strings.inc) in particular. Writes each difference to
// standard error and exits with 1 when there is one.
// Usage: check_window_strings PROGRAM.exe
#include <windows.h>

#include <cstdio>
#include <cstring>
#include <vector>

#include "program_resources.h"

namespace {

struct WindowText {
    int id;
    const char* text;
};

const WindowText windowTexts[] = {
#define KS_STRING(name, id, text) {id, text},
#include "strings.inc"
#undef KS_STRING
};

// The longest text of the table fits with room to spare, so a longer one shows as different.
constexpr int textLimit = 1024;

bool IsWindowText(UINT id) {
    for (const WindowText& entry : windowTexts) {
        if (static_cast<UINT>(entry.id) == id) return true;
    }
    return false;
}

// A string table is stored in blocks of 16 strings: block n holds the ids 16 (n - 1) to
// 16 n - 1.
BOOL CALLBACK CollectBlock(HMODULE, LPCSTR, LPSTR name, LONG_PTR blocks) {
    if (IS_INTRESOURCE(name)) {
        reinterpret_cast<std::vector<UINT>*>(blocks)->push_back(
            static_cast<UINT>(reinterpret_cast<ULONG_PTR>(name)));
    }
    return TRUE;
}

}  // namespace

int main(int argc, char** argv) {
    const char* path = ProgramArgument(argc, argv);
    if (path == nullptr) return 2;
    HMODULE program = LoadProgramAsData(path);
    if (program == nullptr) return 1;
    bool same = true;
    char text[textLimit];
    for (const WindowText& entry : windowTexts) {
        if (LoadStringA(program, entry.id, text, textLimit) == 0) {
            std::fprintf(stderr, "%s lacks the text %d\n", path, entry.id);
            same = false;
        } else if (std::strcmp(text, entry.text) != 0) {
            std::fprintf(stderr, "%s says \"%s\" for the text %d\n", path, text, entry.id);
            same = false;
        }
    }
    std::vector<UINT> blocks;
    EnumResourceNamesA(program, RT_STRING, CollectBlock, reinterpret_cast<LONG_PTR>(&blocks));
    if (blocks.empty()) {
        std::fprintf(stderr, "%s lists no block of a string table\n", path);
        return 1;
    }
    for (UINT block : blocks) {
        for (UINT id = (block - 1) * 16; id < block * 16; ++id) {
            if (!IsWindowText(id) && LoadStringA(program, id, text, textLimit) > 0) {
                std::fprintf(stderr, "%s holds the text %u, \"%s\", which the window never says\n",
                             path, id, text);
                same = false;
            }
        }
    }
    return same ? 0 : 1;
}
