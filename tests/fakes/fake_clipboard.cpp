#include "fakes/fake_clipboard.h"

#include <cstring>

#include "common/heap.h"
#include "window/window_platform.h"

FakeClipboard fakeClipboard;

void ResetFakeClipboard() { fakeClipboard = FakeClipboard(); }

void PutOnFakeClipboard(const std::string& text) { fakeClipboard.data = text + '\0'; }

ClipboardRead ReadClipboardText(char*& buffer, ptrdiff_t& length) {
    if (!fakeClipboard.data) return ClipboardRead::Unavailable;
    if (fakeClipboard.beyondCodePage) return ClipboardRead::BeyondCodePage;
    // Like the real clipboard's text, it ends at its first NUL.
    size_t textLength = std::strlen(fakeClipboard.data->c_str());
    buffer = static_cast<char*>(ResizeHeapBlock(nullptr, textLength + 1));
    if (buffer == nullptr) return ClipboardRead::NoMemory;
    std::memcpy(buffer, fakeClipboard.data->c_str(), textLength + 1);
    length = static_cast<ptrdiff_t>(textLength + 1);
    return ClipboardRead::Read;
}

int WriteClipboard(ptrdiff_t length, const char* data, unsigned format) {
    // Here 0 means failure, the reverse of ReadClipboardText; a refused write keeps the old text
    // and the count.
    if (fakeClipboard.refuseWrite || format != clipboardTextFormat) return 0;
    fakeClipboard.data = std::string(data, static_cast<size_t>(length));
    ++fakeClipboard.writes;
    return 1;
}
