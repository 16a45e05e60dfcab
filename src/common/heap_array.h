// An owning array in one block from ResizeHeapBlock, freed when the array goes out of scope.
// The engine keeps its tables in these rather than in standard containers, so that a refused
// request is a result to report and never an exception.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <type_traits>

#include "common/heap.h"

template <typename T>
class HeapArray {
    static_assert(std::is_trivially_copyable<T>::value, "the items move with realloc");

public:
    HeapArray() = default;
    HeapArray(const HeapArray&) = delete;
    HeapArray& operator=(const HeapArray&) = delete;
    ~HeapArray() { std::free(items); }

    // Makes the block hold exactly `count` items, keeping the first ones. False when the heap
    // refuses or the size cannot be expressed, with the array as it was.
    bool Resize(size_t count) {
        if (count > SIZE_MAX / sizeof(T)) return false;
        // realloc may free a block that is asked for zero bytes; an empty array keeps one.
        size_t bytes = count == 0 ? 1 : count * sizeof(T);
        void* block = ResizeHeapBlock(items, bytes);
        if (block == nullptr) return false;
        items = static_cast<T*>(block);
        size = count;
        return true;
    }

    size_t Size() const { return size; }
    T* Data() { return items; }
    const T* Data() const { return items; }
    T& operator[](size_t i) { return items[i]; }
    const T& operator[](size_t i) const { return items[i]; }

private:
    T* items = nullptr;
    size_t size = 0;
};
