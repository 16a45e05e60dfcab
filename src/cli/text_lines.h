// The lines of text that kestrova-cli writes for its user: its messages and status lines, and
// the headers and findings around its tables. A line may name a file, and a name is UTF-8
// inside the program on Windows (file_names_win32.h), so each line goes out whole through
// here, where the system shows it; the results of the targets are bytes and never pass here.
#pragma once

#include <cstddef>
#include <cstdio>

// Writes the finished line `line`, its `length` bytes with its line end, on `stream`. On
// Windows a console is given it in wide characters, so that it shows every name whatever the
// console's code page; a file or a pipe gets the bytes as they are, the names in UTF-8.
// Elsewhere a line is always its bytes.
void WriteTextLine(std::FILE* stream, const char* line, size_t length);
