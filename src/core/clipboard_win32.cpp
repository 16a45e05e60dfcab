// The clipboard's text on Windows. The clipboard is opened for the main window and closed
// again within each call, never held between calls.
#include <windows.h>

#include <cstring>

#include "app_handles_win32.h"
#include "heap.h"
#include "platform.h"

static_assert(clipboardTextFormat == CF_TEXT, "the portable text format is CF_TEXT");

namespace {

// The text's length up to its first NUL. The block comes from another program and need not
// hold a NUL at all, so the search stops at the block's end.
size_t TextLength(const char* text, HGLOBAL block) {
    const void* nul = std::memchr(text, '\0', GlobalSize(block));
    return nul != nullptr ? static_cast<const char*>(nul) - text : GlobalSize(block);
}

}  // namespace

int ReadClipboardText(char*& buffer, ptrdiff_t& length) {
    if (!OpenClipboard(mainWindow)) return 1;
    HGLOBAL block = GetClipboardData(CF_TEXT);
    const char* text = block != nullptr ? static_cast<const char*>(GlobalLock(block)) : nullptr;
    if (text == nullptr) {
        CloseClipboard();
        return 1;
    }
    size_t textLength = TextLength(text, block);
    buffer = static_cast<char*>(ResizeHeapBlock(nullptr, textLength + 1));
    if (buffer == nullptr) {
        GlobalUnlock(block);
        CloseClipboard();
        return 2;
    }
    std::memcpy(buffer, text, textLength);
    buffer[textLength] = '\0';
    length = static_cast<ptrdiff_t>(textLength + 1);
    GlobalUnlock(block);
    CloseClipboard();
    return 0;
}

int WriteClipboard(ptrdiff_t length, const char* data, unsigned format) {
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, static_cast<SIZE_T>(length));
    if (block == nullptr) return 0;
    void* bytes = GlobalLock(block);
    if (bytes == nullptr) {
        GlobalFree(block);
        return 0;
    }
    std::memcpy(bytes, data, static_cast<size_t>(length));
    GlobalUnlock(block);
    if (!OpenClipboard(mainWindow)) {
        GlobalFree(block);
        return 0;
    }
    EmptyClipboard();
    // The clipboard owns the block only once it has accepted it.
    bool accepted = SetClipboardData(format, block) != nullptr;
    CloseClipboard();
    if (!accepted) GlobalFree(block);
    return accepted ? 1 : 0;
}
