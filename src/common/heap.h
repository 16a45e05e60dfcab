// Every heap block on the data path is obtained here, so that a refused request can be
// played in the tests (fault_points.h). A block obtained here is released with free().
#pragma once

#include <cstddef>

// realloc: a new block when `block` is null, otherwise `block` resized. Null when refused,
// and `block` is then still valid.
void* ResizeHeapBlock(void* block, size_t size);
