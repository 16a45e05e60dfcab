// kestrova-cli's inputs, each read whole: the mapper and the targets. Unlike the window,
// which reads regular files only, the command line takes whatever can be read to its end: a
// regular file, a FIFO, /dev/stdin, a process substitution, a kernel file that says it is
// empty, or standard input itself.
#pragma once

#include <cstddef>

// Reads the file at `path` to its end into a new block from the C heap, with a NUL after it
// when `addTerminator` is nonzero; `size` counts the NUL. Returns 0; 1 when it cannot be
// opened or read, with the reason in errno; 2 when it does not fit in memory. On failure
// nothing is handed out.
int ReadInputFile(const char* path, char*& buffer, ptrdiff_t& size, int addTerminator);

// Reads standard input to its end the same way, without a NUL.
int ReadStandardInput(char*& buffer, ptrdiff_t& size);
