// A set of byte strings, each copied in when it is added and numbered in the order of adding,
// so that a caller can keep what it knows of each in an array of its own. Lookups hash the
// whole string (FNV-1a); the table grows by doubling and keeps at most half its slots in use.
#pragma once

#include <cstddef>
#include <cstdint>

#include "common/heap_array.h"

// The hash that the set keys its strings by, FNV-1a, which extends byte by byte: a caller
// that walks every part of a text that starts at one place hashes each in one step.
constexpr uint64_t byteStringHashStart = 14695981039346656037ull;
constexpr uint64_t ByteStringHashOn(uint64_t hash, char next) {
    return (hash ^ static_cast<unsigned char>(next)) * 1099511628211ull;
}
uint64_t ByteStringHash(const char* bytes, size_t length);

class ByteStringSet {
public:
    // Adds the `length` bytes at `bytes`, whose ByteStringHash is `hash`, unless the set holds
    // them; `index` is then their number, and `added` says whether they were new. False when
    // the heap refuses, with the set as it was.
    bool Add(const char* bytes, size_t length, uint64_t hash, size_t& index, bool& added);
    bool Add(const char* bytes, size_t length, size_t& index, bool& added) {
        return Add(bytes, length, ByteStringHash(bytes, length), index, added);
    }

    // The number of the bytes, whose ByteStringHash is `hash`, or -1 where the set does not
    // hold them.
    ptrdiff_t Find(const char* bytes, size_t length, uint64_t hash) const;

    size_t Count() const { return count_; }
    // The bytes of all the strings held.
    size_t HeldBytes() const { return keyBytes_; }
    const char* Bytes(size_t index) const { return keys_.Data() + entries_[index].offset; }
    size_t Length(size_t index) const { return entries_[index].length; }

private:
    struct Entry {
        size_t offset;
        size_t length;
        uint64_t hash;
    };

    // The slot that holds the bytes, or the free one where they would go.
    size_t Slot(const char* bytes, size_t length, uint64_t hash) const;
    bool Grow();

    HeapArray<uint32_t> slots_;  // an entry's number + 1, or 0 for a free slot
    HeapArray<Entry> entries_;
    HeapArray<char> keys_;
    size_t count_ = 0;
    size_t keyBytes_ = 0;
};
