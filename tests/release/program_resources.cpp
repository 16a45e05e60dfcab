/*
 * Checks the command line, loads the named program as data and finds resources in it. The bytes
 * handed out belong to the loaded module, so they last only as long as it does.
 */
#include "program_resources.h"

#include <fcntl.h>
#include <io.h>

#include <cstdio>

const char* ProgramArgument(int argc, char** argv) {
    if (argc == 2) return argv[1];
    std::fprintf(stderr, "usage: %s PROGRAM.exe\n", argv[0]);
    return nullptr;
}

HMODULE LoadProgramAsData(const char* path) {
    HMODULE program = LoadLibraryExA(path, nullptr, LOAD_LIBRARY_AS_DATAFILE);
    if (program == nullptr) std::fprintf(stderr, "cannot load %s\n", path);
    return program;
}

const BYTE* ResourceBytes(HMODULE program, LPCSTR name, LPCSTR type, DWORD& size) {
    HRSRC found = FindResourceA(program, name, type);
    HGLOBAL loaded = found != nullptr ? LoadResource(program, found) : nullptr;
    // A resource that is not found leaves the size at 0, beside the null pointer.
    size = loaded != nullptr ? SizeofResource(program, found) : 0;
    return loaded != nullptr ? static_cast<const BYTE*>(LockResource(loaded)) : nullptr;
}

void WriteOutputAsItIs() { _setmode(_fileno(stdout), _O_BINARY); }
