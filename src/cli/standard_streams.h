// Standard input and output as kestrova-cli uses them: bytes as bytes.
#pragma once

#include <cstddef>

// Puts standard input and output into binary mode, so that CR LF, a lone LF and Ctrl-Z pass
// unchanged on Windows. Nothing to do elsewhere.
void UseBinaryStandardStreams();

// Reads standard input to its end into a new block from the C heap, as ReadWholeStream reads
// any stream without a terminator: 0 with the block in `buffer` and its length in `size`; 1
// when it cannot be read, with the reason in errno; 2 when it does not fit in memory.
int ReadStandardInput(char*& buffer, ptrdiff_t& size);

// Writes the `length` bytes at `data` to standard output and flushes it. Returns 1 when they
// reached it, 0 with the reason in errno when the write failed (a full disk, a closed pipe).
int WriteStandardOutput(const char* data, ptrdiff_t length);
