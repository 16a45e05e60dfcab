// The clipboard's text on Windows. The clipboard is opened for the main window and closed
// again within each call, never held between calls.
#include <windows.h>

#include <cstring>
#include <cwchar>

#include "common/heap.h"
#include "common/scoped_win32.h"
#include "window/app_handles_win32.h"
#include "window/window_platform.h"

static_assert(clipboardTextFormat == CF_TEXT, "the portable text format is CF_TEXT");

namespace {

// The text's length up to its first NUL. The block comes from another program and need not
// hold a NUL at all, so the search stops at the block's end.
size_t TextLength(const char* text, HGLOBAL block) {
    const void* nul = std::memchr(text, '\0', GlobalSize(block));
    return nul != nullptr ? static_cast<const char*>(nul) - text : GlobalSize(block);
}

size_t WideTextLength(const wchar_t* text, HGLOBAL block) {
    size_t units = GlobalSize(block) / sizeof(wchar_t);
    const wchar_t* nul = std::wmemchr(text, L'\0', units);
    return nul != nullptr ? static_cast<size_t>(nul - text) : units;
}

// Whether the clipboard's Unicode text passes into the system's code page whole. A text put
// there in the code page always does; one put there as Unicode may hold characters that the
// code page lacks, and the plain text the system makes of it then has '?' in their place (or
// a look-alike, such as 'A' for 'A' with a macron, which is no less lost).
bool UnicodeTextFitsCodePage() {
    // A UTF-8 code page shows every character.
    if (GetACP() == CP_UTF8) return true;
    HGLOBAL block = GetClipboardData(CF_UNICODETEXT);
    LockedBlock<const wchar_t> locked(block);
    const wchar_t* text = locked.Get();
    if (text == nullptr) return true;
    // Converted piece by piece into a small buffer: a character takes at most two bytes in a
    // code page of the system, and the pieces need nothing of each other, since a character
    // beyond sixteen bits, whose halves a cut may part, has no place in such a code page.
    constexpr int pieceUnits = 256;
    char bytes[2 * pieceUnits];
    size_t length = WideTextLength(text, block);
    bool fits = true;
    for (size_t done = 0; fits && done < length; done += pieceUnits) {
        int units = static_cast<int>(length - done < pieceUnits ? length - done : pieceUnits);
        BOOL standIn = FALSE;
        fits = WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, text + done, units, bytes,
                                   sizeof bytes, nullptr, &standIn) != 0 &&
               !standIn;
    }
    return fits;
}

}  // namespace

ClipboardRead ReadClipboardText(char*& buffer, ptrdiff_t& length) {
    ClipboardSession clipboard(mainWindow);
    if (!clipboard.IsOpen()) return ClipboardRead::Unavailable;
    if (!UnicodeTextFitsCodePage()) return ClipboardRead::BeyondCodePage;
    HGLOBAL block = GetClipboardData(CF_TEXT);
    LockedBlock<const char> text(block);
    if (text.Get() == nullptr) return ClipboardRead::Unavailable;
    size_t textLength = TextLength(text.Get(), block);
    buffer = static_cast<char*>(ResizeHeapBlock(nullptr, textLength + 1));
    if (buffer == nullptr) return ClipboardRead::NoMemory;
    std::memcpy(buffer, text.Get(), textLength);
    buffer[textLength] = '\0';
    length = static_cast<ptrdiff_t>(textLength + 1);
    return ClipboardRead::Read;
}

int WriteClipboard(ptrdiff_t length, const char* data, unsigned format) {
    GlobalBlock block(GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, static_cast<SIZE_T>(length)));
    if (block.Get() == nullptr) return 0;
    {
        LockedBlock<void> bytes(block.Get());
        if (bytes.Get() == nullptr) return 0;
        std::memcpy(bytes.Get(), data, static_cast<size_t>(length));
    }
    ClipboardSession clipboard(mainWindow);
    if (!clipboard.IsOpen()) return 0;
    EmptyClipboard();
    // The clipboard owns the block only once it has accepted it.
    if (SetClipboardData(format, block.Get()) == nullptr) return 0;
    block.Release();
    return 1;
}
