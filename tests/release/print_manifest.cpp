// Writes the application manifest of a Windows program to standard output, as the system's
// loader finds it: the resource of type RT_MANIFEST with the id 1 in the program's file.
// Exits with 1, writing nothing, when the program has none.
// Usage: print_manifest PROGRAM.exe
#include <windows.h>

#include <fcntl.h>
#include <io.h>

#include <cstdio>

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s PROGRAM.exe\n", argv[0]);
        return 2;
    }
    // Loaded as data: none of its code runs and none of its imports is loaded.
    HMODULE program = LoadLibraryExA(argv[1], nullptr, LOAD_LIBRARY_AS_DATAFILE);
    if (program == nullptr) {
        std::fprintf(stderr, "cannot load %s\n", argv[1]);
        return 1;
    }
    HRSRC found = FindResourceA(program, CREATEPROCESS_MANIFEST_RESOURCE_ID, RT_MANIFEST);
    HGLOBAL manifest = found != nullptr ? LoadResource(program, found) : nullptr;
    if (manifest == nullptr) {
        std::fprintf(stderr, "%s has no application manifest\n", argv[1]);
        return 1;
    }
    // The bytes as they are, without a CR before each LF.
    _setmode(_fileno(stdout), _O_BINARY);
    std::fwrite(LockResource(manifest), 1, SizeofResource(program, found), stdout);
    return std::fflush(stdout) == 0 ? 0 : 1;
}
