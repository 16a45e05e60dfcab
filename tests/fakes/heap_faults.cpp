/*
 * Counts the heap requests and answers the chosen one with null, leaving its block untouched; the
 * others go to realloc.
 */
#include "heap_faults.h"

#include <cstdlib>

#include "heap.h"

namespace {

int requestToRefuse = 0;
int requestCount = 0;

}  // namespace

void RefuseHeapRequest(int n) {
    requestToRefuse = n;
    requestCount = 0;
}

int HeapRequestCount() { return requestCount; }

void* ResizeHeapBlock(void* block, size_t size) {
    if (++requestCount == requestToRefuse) return nullptr;
    return std::realloc(block, size);
}
