// Every heap block on the data path is obtained here. The programs link heap_crt.cpp, which
// is the C heap; the tests link a version that can refuse any chosen request, so that every
// out-of-memory path is exercised without depending on the machine. A block obtained here is
// released with free().
#pragma once

#include <cstddef>

// realloc: a new block when `block` is null, otherwise `block` resized. Null when refused,
// and `block` is then still valid.
void* ResizeHeapBlock(void* block, size_t size);
