// The engine's growing output: a block from the C heap that the exchanges append to, with room
// for a word kept spare behind its end, so that the short appends of most exchanges are one
// word's copy instead of a call to memcpy. The block exchange writes a block's result here, and
// the window's target joins the blocks' results in one.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

// The growing output: `start` is a block from the C heap and `end` one past the last byte
// written; both are null while no block exists. The caller frees `start` after every run.
struct OutputBuffer {
    char* start;
    char* end;
};

// Short appends are copied as one word of this many bytes, the rest of which falls into room
// that the output keeps spare behind its end.
constexpr ptrdiff_t wordBytes = 16;

// The output grows geometrically, so that appending is amortised constant time; its first
// block is about the target's size, which is the output's size when the rules keep lengths.
struct OutputGrowth {
    OutputBuffer& output;
    ptrdiff_t& capacity;
    ptrdiff_t firstCapacity;
};

// Makes room for `length` more bytes and a word; false when the heap refuses, with the output
// as it was.
bool GrowOutput(OutputGrowth& growth, ptrdiff_t written, ptrdiff_t length);

// Copies the `length` bytes at `bytes` to `to`, where room for a word more is kept; all bytes
// before `readableEnd` may be read. Most copies are a few bytes, for which a call to memcpy
// costs more than the copy, so they go as one word when the bytes behind them may be read.
inline void CopyBytes(char* to, const char* bytes, ptrdiff_t length, const char* readableEnd) {
    if (length <= wordBytes && readableEnd - bytes >= wordBytes) {
        std::memcpy(to, bytes, wordBytes);
    } else if (length > 0) {
        std::memcpy(to, bytes, static_cast<size_t>(length));
    }
}

// Appends the `length` bytes at `bytes`, which may be none, and then the `moreLength` bytes
// at `more`, each readable up to its readable end. Returns false when the heap refuses, with
// the output as it was.
inline bool AppendOutput(OutputGrowth& growth, const char* bytes, ptrdiff_t length,
                         const char* readableEnd, const char* more = nullptr,
                         ptrdiff_t moreLength = 0, const char* moreReadableEnd = nullptr) {
    ptrdiff_t written = growth.output.end - growth.output.start;
    if (moreLength > PTRDIFF_MAX - wordBytes - length) return false;
    ptrdiff_t total = length + moreLength;
    // A word of room for each copy: the second one needs its word behind the first.
    if (total > growth.capacity - 2 * wordBytes - written &&
        !GrowOutput(growth, written, total + wordBytes)) {
        return false;
    }
    CopyBytes(growth.output.end, bytes, length, readableEnd);
    growth.output.end += length;
    CopyBytes(growth.output.end, more, moreLength, moreReadableEnd);
    growth.output.end += moreLength;
    return true;
}
