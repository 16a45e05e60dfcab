// Whole files in and out of memory: the transform command reads the mapper and the target
// file with these and writes the result back; the About dialog writes its shortcut and
// kestrova-cli reads its inputs. None of them shows a message; each returns a status code
// and leaves the system's reason for a failure in errno (0 where there is none), and the
// caller reports. (The clipboard's counterparts are the platform's: ReadClipboardText and
// WriteClipboard in window_platform.h.)
#pragma once

#include <cstddef>
#include <cstdio>

#include "files/file_replacement.h"

// How a whole read ended, by the numbers that the transform command has always given it: 0, 1
// and 2. Success is 0, so a result tested as a flag would read it the wrong way round; as a
// scoped enum it can only be compared with its names.
enum class ReadResult : int {
    Read = 0,        // the outputs hold the content
    Unreadable = 1,  // it cannot be opened or read, and neither output is written
    NoMemory = 2,    // it is too large for memory, and `buffer` is null
};

// Reads `stream` from where it stands to its end into a new block from the C heap, with a
// NUL added after it when `addTerminator` is nonzero; `size` counts the NUL. A file whose
// size cannot be known beforehand (a pipe, a device, a kernel file that says it is empty)
// is read all the same.
ReadResult ReadWholeStream(char*& buffer, std::FILE* stream, ptrdiff_t& size, int addTerminator);

// Reads the file at `path` to its end, whatever kind of file it is (kestrova-cli's inputs: a
// FIFO, /dev/stdin, a process substitution, a kernel file), as ReadWholeStream reads a stream,
// and tells which file it was in `identity`, unless that is null. Unreadable also when it
// cannot be opened.
ReadResult ReadFileToItsEnd(char*& buffer, const char* path, ptrdiff_t& size, int addTerminator,
                            FileIdentity* identity = nullptr);

// The same for a regular file only (the window's mapper): anything else is Unreadable, as a
// file that cannot be opened is, and a FIFO is not waited for.
ReadResult ReadWholeFile(char*& buffer, const char* path, ptrdiff_t& size, int addTerminator);

// ReadWholeFile for a file that is to be written back (the window's target): `file` holds it
// afterwards, open, whatever the result, and its caller closes it (CloseHeldFile).
ReadResult ReadHeldFile(char*& buffer, HeldFile& file, const char* path, ptrdiff_t& size,
                        int addTerminator);

// Replaces the content of the file at `path` with the `length` bytes at `data`, or creates
// it, keeping the file what it was (file_replacement.h). Returns 1 when the file holds the
// new content; 0 when it could not be written, the old file then being unchanged, unless
// `keptPath` (room for replacementPathSize bytes) is given and not empty afterwards: the old
// content was already being overwritten, and the new content is whole in the file named there.
int WriteWholeFile(const char* path, ptrdiff_t length, const char* data, char* keptPath = nullptr);

// WriteWholeFile for the file that ReadHeldFile read, wherever its name now leads. When the
// file changed since it was read, or its name now leads to another file, nothing is written
// and `keptPath` names the file that keeps the new content.
int WriteHeldFile(const HeldFile& file, ptrdiff_t length, const char* data,
                  char* keptPath = nullptr);
