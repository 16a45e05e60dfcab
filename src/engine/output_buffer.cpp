/*
 * Enlarges the output block by half its capacity, or to what the append needs if that is more, and
 * sets `end` again because the block may have moved.
 */
#include "engine/output_buffer.h"

#include <algorithm>
#include <cstdint>

#include "common/heap.h"

bool GrowOutput(OutputGrowth& growth, ptrdiff_t written, ptrdiff_t length) {
    if (length > PTRDIFF_MAX - wordBytes - written) return false;
    ptrdiff_t needed = written + length + wordBytes;
    ptrdiff_t capacity = growth.capacity;
    // A capacity of 1000 grows to 1500; the inner min keeps the sum from passing PTRDIFF_MAX.
    ptrdiff_t grown = capacity == 0 ? growth.firstCapacity
                                    : capacity + std::min(capacity / 2, PTRDIFF_MAX - capacity);
    capacity = std::max(needed, grown);
    void* block = ResizeHeapBlock(growth.output.start, static_cast<size_t>(capacity));
    if (block == nullptr) return false;
    growth.output.start = static_cast<char*>(block);
    growth.output.end = growth.output.start + written;
    growth.capacity = capacity;
    return true;
}
