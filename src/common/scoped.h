// Small owners that release what the C library hands out on every way out of a scope: a file
// that was read, closed with fclose, and a block of the heap (heap.h), freed with free. They
// throw nothing: an open or a request that fails leaves the owner empty, and the caller tests
// Get() as it would test the pointer. An owner can be moved, never copied. (An array of items
// that the engine owns is a HeapArray, heap_array.h; a HeapBlock is the bytes that the
// transfer functions hand out as a char*.)
#pragma once

#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <cstdlib>

#include "common/heap.h"

// Owns the `T*` it is given and passes it to `release` when it goes out of scope, unless it
// was released first. Releasing keeps errno, so that a failure the caller is about to report
// keeps the system's reason for it.
template <typename T, void (*release)(T*)>
class ScopedPointer {
public:
    ScopedPointer() = default;
    explicit ScopedPointer(T* pointer) : pointer_(pointer) {}
    ~ScopedPointer() { Reset(); }
    ScopedPointer(ScopedPointer&& other) noexcept : pointer_(other.Release()) {}
    ScopedPointer& operator=(ScopedPointer&& other) noexcept {
        if (this != &other) {
            Reset();
            pointer_ = other.Release();
        }
        return *this;
    }
    ScopedPointer(const ScopedPointer&) = delete;
    ScopedPointer& operator=(const ScopedPointer&) = delete;

    T* Get() const { return pointer_; }

    // Hands the pointer to the caller, who releases it from now on.
    T* Release() {
        T* pointer = pointer_;
        pointer_ = nullptr;
        return pointer;
    }

    // Releases the pointer now, before the scope ends.
    void Reset() {
        if (pointer_ == nullptr) return;
        int reason = errno;
        release(pointer_);
        errno = reason;
        pointer_ = nullptr;
    }

    // Releases the pointer and lends its empty place to a function that hands out a pointer
    // through a `T*&` parameter, such as ReadWholeFile.
    T*& Receive() {
        Reset();
        return pointer_;
    }

protected:
    T* pointer_ = nullptr;
};

inline void CloseReadFile(std::FILE* file) { std::fclose(file); }
inline void FreeHeapBlock(char* block) { std::free(block); }

// A file that is only read: its close has nothing to report. A file that is written is closed
// with CloseStream (file_stream.h), whose result says whether the bytes reached it.
using ScopedFile = ScopedPointer<std::FILE, CloseReadFile>;

// A block of bytes from ResizeHeapBlock.
class HeapBlock : public ScopedPointer<char, FreeHeapBlock> {
public:
    using ScopedPointer::ScopedPointer;

    // Makes the block `size` bytes long, keeping its first bytes, or a new block when it is
    // empty. False when the heap refuses, with the block as it was.
    bool Resize(size_t size) {
        void* resized = ResizeHeapBlock(pointer_, size);
        if (resized == nullptr) return false;
        pointer_ = static_cast<char*>(resized);
        return true;
    }
};
