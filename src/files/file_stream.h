// Every write and close of a file the program writes goes through here, so that a full disk
// can be played in the tests (fault_points.h).
#pragma once

#include <cstddef>
#include <cstdio>

// fopen of the file `path`, a name as the programs keep it (UTF-8 on Windows, file_names_win32.h).
std::FILE* OpenFileStream(const char* path, const char* mode);

// fwrite of `size` bytes; returns the number of bytes written.
size_t WriteToStream(const void* data, size_t size, std::FILE* stream);

// fclose; returns 0 when everything written reached the file.
int CloseStream(std::FILE* stream);
