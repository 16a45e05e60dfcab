// What the readers of a shipped program share: the program that their command line names, its
// file loaded as data, and its resources' bytes.
#pragma once

#include <windows.h>

// The program's file, a reader's only argument; null, after the usage on standard error, for
// any other command line.
const char* ProgramArgument(int argc, char** argv);

// The program's file loaded as data: none of its code runs and none of its imports is loaded.
// Null, after saying so on standard error, when it cannot be loaded.
HMODULE LoadProgramAsData(const char* path);

// The bytes and size of one of the program's resources, or null when it has no such resource.
const BYTE* ResourceBytes(HMODULE program, LPCSTR name, LPCSTR type, DWORD& size);

// Standard output writes its bytes as they are, without a CR before each LF, so that what a
// reader writes is what the test script compares.
void WriteOutputAsItIs();
