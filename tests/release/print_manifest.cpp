// Writes the application manifest of a Windows program to standard output, as the system's
// loader finds it: the resource of type RT_MANIFEST with the id 1 in the program's file.
// Exits with 1, writing nothing, when the program has none.
// Usage: print_manifest PROGRAM.exe
#include <windows.h>

#include <cstdio>

#include "program_resources.h"

int main(int argc, char** argv) {
    const char* path = ProgramArgument(argc, argv);
    if (path == nullptr) return 2;
    HMODULE program = LoadProgramAsData(path);
    if (program == nullptr) return 1;
    DWORD size = 0;
    const BYTE* manifest =
        ResourceBytes(program, CREATEPROCESS_MANIFEST_RESOURCE_ID, RT_MANIFEST, size);
    if (manifest == nullptr) {
        std::fprintf(stderr, "%s has no application manifest\n", path);
        return 1;
    }
    WriteOutputAsItIs();
    std::fwrite(manifest, 1, size, stdout);
    return std::fflush(stdout) == 0 ? 0 : 1;
}
