// Reading an input as its bytes arrive, so that a result can follow its input through a
// pipeline: a read takes what is there, and whether more is already waiting says whether to
// read on before the bytes are transformed. One half for POSIX systems and one for Windows.
#pragma once

#include <cstddef>

// Reads up to `room` bytes (at least 1) of the open file `descriptor` into `into`, waiting
// only until some are there. Returns how many; 0 at the end of the input; -1 with the reason
// in errno when the read fails.
ptrdiff_t ReadSomeInput(int descriptor, char* into, size_t room);

// True when a read of `descriptor` would not wait: more bytes, or the end, are already there
// (always so for a disk file).
bool MoreInputWaiting(int descriptor);

// True when `descriptor` reads a file on a disk; false for a pipe, a FIFO or a device.
bool ReadsAFile(int descriptor);
