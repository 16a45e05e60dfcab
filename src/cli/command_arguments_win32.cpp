#include "cli/command_arguments_win32.h"

#include <windows.h>

#include <shellapi.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <cwchar>

#include "common/file_names_win32.h"
#include "common/heap.h"

namespace {

// The wide arguments from CommandLineToArgvW, released with LocalFree.
struct WideArguments {
    int count = 0;
    wchar_t** arguments = CommandLineToArgvW(GetCommandLineW(), &count);
    ~WideArguments() { LocalFree(arguments); }
};

}  // namespace

bool ReadWideArguments(int& argc, char**& argv) {
    WideArguments wide;
    if (wide.arguments == nullptr) {
        errno = ENOMEM;
        return false;
    }
    // The array, then the names: a UTF-16 unit takes at most three bytes of UTF-8, and a
    // surrogate pair four.
    size_t arraySize = (static_cast<size_t>(wide.count) + 1) * sizeof(char*);
    size_t size = arraySize;
    for (int k = 0; k < wide.count; ++k) size += 3 * std::wcslen(wide.arguments[k]) + 1;
    char* block = static_cast<char*>(ResizeHeapBlock(nullptr, size));
    if (block == nullptr) {
        errno = ENOMEM;
        return false;
    }
    char** utf8 = reinterpret_cast<char**>(block);
    char* name = block + arraySize;
    for (int k = 0; k < wide.count; ++k) {
        int room = static_cast<int>(3 * std::wcslen(wide.arguments[k]) + 1);
        if (!NameFromWide(wide.arguments[k], name, room)) {
            std::free(block);
            return false;
        }
        utf8[k] = name;
        name += std::strlen(name) + 1;
    }
    utf8[wide.count] = nullptr;
    argc = wide.count;
    argv = utf8;
    return true;
}
