// The lines of a file as --diff walks them (unified_diff.h): read in order through its open
// descriptor, from its first byte, and each kept as where it lies and a hash of its bytes
// rather than as the bytes themselves, so that a window of lines of any length takes bounded
// memory. A line's bytes are read again where it is compared or printed: from the buffer the
// file is read through while they are still in it, else from the file. A line ends after its
// LF; a CR is one of its bytes.
#pragma once

#include <cstddef>
#include <cstdint>

#include "common/heap_array.h"

struct DiffLine {
    int64_t start;   // the offset of its first byte
    int64_t length;  // its bytes, its LF included
    uint64_t hash;   // of its bytes
    bool endsInNewline;
};

class DiffLines {
public:
    // Reads the open file `descriptor`, which stays open as long as this does.
    explicit DiffLines(int descriptor) : descriptor_(descriptor) {}

    // Finds room for the buffer. False when the heap refuses.
    bool Prepare();

    enum class Step { Line, End, Failed };
    // Reads the next line. Failed, with the reason in errno, when the file cannot be read.
    Step Next(DiffLine& line);

    // Points at the bytes from `offset`, at most `count` and at least 1, and sets `count` to
    // how many there are: in the buffer where they are there, else read into the `room`
    // bytes of `spare`. Null, with the reason in errno (0 for a file that has become shorter),
    // when they cannot be read.
    const char* BytesAt(int64_t offset, size_t& count, char* spare, size_t room);

private:
    const int descriptor_;
    HeapArray<char> buffer_;
    int64_t bufferStart_ = 0;  // the offset of the buffer's first byte
    size_t buffered_ = 0;      // the bytes in the buffer
    int64_t position_ = 0;     // the offset of the first byte of the next line
};

// Sets whether the two lines hold the same bytes: `first` of `firstLines` and `second` of
// `secondLines`. False, with the reason in errno, when one of them cannot be read again.
bool CompareLines(DiffLines& firstLines, const DiffLine& first, DiffLines& secondLines,
                  const DiffLine& second, bool& same);
