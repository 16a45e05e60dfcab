// Whole files in and out of memory: the transform command reads the mapper and the target
// file with these and writes the result back; the About dialog writes its shortcut. None of
// them shows a message; each returns a status code and the caller reports. (The clipboard's
// counterparts are the platform's: ReadClipboardText and WriteClipboard in platform.h.)
#pragma once

#include <cstddef>

// Reads the file at `path` whole into a new block from the C heap, with a NUL added after it
// when `addTerminator` is nonzero; `size` counts the NUL. Returns 0; 1 when the file cannot
// be opened (or is a directory), writing neither output; 2 when it is too large for memory
// or cannot be read whole, with `buffer` null.
int ReadWholeFile(char*& buffer, const char* path, ptrdiff_t& size, int addTerminator);

// Replaces the file at `path` with the `length` bytes at `data`, or creates it. The old file
// stays whole until the new content is completely on the disk. Returns 1 when the file holds
// the new content, 0 when it could not be written; the old file is then unchanged.
int WriteWholeFile(const char* path, ptrdiff_t length, const char* data);
