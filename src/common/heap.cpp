#include "heap.h"

#include <cstdlib>

#include "fault_points.h"

void* ResizeHeapBlock(void* block, size_t size) {
    if (FaultAt(FaultPoint::HeapRequest)) return nullptr;
    return std::realloc(block, size);
}
