// Reading an input as its bytes arrive, so that a result can follow its input through a
// pipeline: a read takes what is there, and whether more is already waiting says whether to
// read on before the bytes are transformed. And reading a file again from a place of its
// own, as --diff reads a target and its result. One half for POSIX systems and one for Windows.
#pragma once

#include <cstddef>
#include <cstdint>

// Reads up to `room` bytes (at least 1) of the open file `descriptor` into `into`, waiting
// only until some are there. Returns how many; 0 at the end of the input; -1 with the reason
// in errno when the read fails.
ptrdiff_t ReadSomeInput(int descriptor, char* into, size_t room);

// True when a read of `descriptor` would not wait: more bytes, or the end, are already there
// (always so for a disk file), or come within a moment. A program that writes into a pipe as
// fast as it can refills it within a moment of its being read empty, so that its stream is
// read in full blocks, while the result of a slower input still follows it at once to the
// eye.
bool MoreInputWaiting(int descriptor);

// The moment, on POSIX systems; on Windows the writer is given the processor once instead.
constexpr int inputPatienceMilliseconds = 1;

// Asks for a larger buffer where `descriptor` is a pipe, on systems that let a program set
// it: with the usual 64 KiB, the reader and the writer of a fast stream take turns at every
// 64 KiB, which costs more than the bytes' transformation. Nothing happens elsewhere, or
// where the system refuses.
void WidenPipe(int descriptor);

// True when `descriptor` reads a file on a disk; false for a pipe, a FIFO or a device.
bool ReadsAFile(int descriptor);

// The bytes of `descriptor` from where it stands to its end, where it reads a regular file;
// -1 for a pipe, a FIFO or a device, whose end is not known before it comes.
int64_t InputBytesLeft(int descriptor);

// Reads up to `room` bytes of the open file `descriptor` from its byte `offset` into `into`,
// leaving its position where it was, so that a later read goes on from there. Returns how
// many; 0 at the end of the file; -1 with the reason in errno when the read fails.
ptrdiff_t ReadInputAt(int descriptor, int64_t offset, char* into, size_t room);
