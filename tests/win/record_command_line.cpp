// Stands in for a mapper editor: writes the command line it was started with into
// command_line.txt beside itself, in UTF-8, so that a test can read what the program passed,
// names beyond the code page included.
#include <windows.h>

#include <cstdio>
#include <cstring>
#include <string>

int main() {
    char path[MAX_PATH] = {};
    GetModuleFileNameA(nullptr, path, MAX_PATH);
    char* name = std::strrchr(path, '\\') + 1;
    char finished[MAX_PATH];
    std::strcpy(name, "command_line.txt");
    std::strcpy(finished, path);
    // Written under another name first, so that the test never reads half of it.
    std::strcpy(name, "command_line.part");
    std::FILE* file = std::fopen(path, "wb");
    if (file == nullptr) return 1;
    const wchar_t* commandLine = GetCommandLineW();
    std::string text(WideCharToMultiByte(CP_UTF8, 0, commandLine, -1, nullptr, 0, nullptr, nullptr),
                     '\0');
    WideCharToMultiByte(CP_UTF8, 0, commandLine, -1, text.data(), static_cast<int>(text.size()),
                        nullptr, nullptr);
    std::fputs(text.c_str(), file);
    if (std::fclose(file) != 0) return 1;
    return MoveFileA(path, finished) ? 0 : 1;
}
