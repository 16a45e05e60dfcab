// The Windows counterparts of scoped.h, for the clipboard: a session with it, the bytes of a
// global memory block locked while they are read or written, and a block that is freed unless
// the clipboard has taken it. Each is released on every way out of its scope.
#pragma once

#include <windows.h>

#include "common/scoped.h"

// The clipboard opened for `owner` and closed when the session ends. IsOpen() is false while
// another program holds it.
class ClipboardSession {
public:
    explicit ClipboardSession(HWND owner) : open_(OpenClipboard(owner) != FALSE) {}
    ~ClipboardSession() {
        if (open_) CloseClipboard();
    }
    ClipboardSession(const ClipboardSession&) = delete;
    ClipboardSession& operator=(const ClipboardSession&) = delete;

    bool IsOpen() const { return open_; }

private:
    bool open_;
};

// The bytes of `block` as `T`, locked until the holder goes out of scope; Get() is null when
// the block is null or cannot be locked.
template <typename T>
class LockedBlock {
public:
    explicit LockedBlock(HGLOBAL block)
        : block_(block), bytes_(block != nullptr ? static_cast<T*>(GlobalLock(block)) : nullptr) {}
    ~LockedBlock() {
        if (bytes_ != nullptr) GlobalUnlock(block_);
    }
    LockedBlock(const LockedBlock&) = delete;
    LockedBlock& operator=(const LockedBlock&) = delete;

    T* Get() const { return bytes_; }

private:
    HGLOBAL block_;
    T* bytes_;
};

inline void FreeGlobalBlock(void* block) { GlobalFree(block); }

// A block from GlobalAlloc; Release() it once the clipboard owns it.
using GlobalBlock = ScopedPointer<void, FreeGlobalBlock>;
