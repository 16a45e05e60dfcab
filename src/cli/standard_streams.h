// Standard input and output as kestrova-cli uses them: bytes as bytes.
#pragma once

#include <cstddef>
#include <cstdio>

// Puts standard input and output into binary mode, so that CR LF, a lone LF and Ctrl-Z pass
// unchanged on Windows, and widens standard output where it is a pipe (WidenPipe); standard
// input, like any target, is widened when it is read.
void PrepareStandardStreams();

// Writes the `length` bytes at `data` to standard output and flushes it. Returns 1 when they
// reached it, 0 with the reason in errno when the write failed (a full disk, a closed pipe).
int WriteStandardOutput(const char* data, ptrdiff_t length);

// Writes what the scratch file `scratch` (OpenScratchFile) holds to standard output, from its
// first byte. Returns 1 when all of it reached standard output; 0, with the reason in errno,
// when the file could not be read back or standard output refused it.
int CopyToStandardOutput(std::FILE* scratch);
