/*
 * Passes each request straight to the C library's realloc.
 */
#include <cstdlib>

#include "heap.h"

void* ResizeHeapBlock(void* block, size_t size) { return std::realloc(block, size); }
