// A clipboard in memory for the tests: it holds a text or nothing, and can be made to refuse
// a write as the real one does when another program holds it, or to hold a text that the
// system's code page cannot show.
#pragma once

#include <optional>
#include <string>

struct FakeClipboard {
    std::optional<std::string> data;  // the bytes as stored, the NUL included
    bool refuseWrite = false;
    bool beyondCodePage = false;  // the text was put there in Unicode, with characters
                                  // that the code page lacks
    int writes = 0;
};

extern FakeClipboard fakeClipboard;

// Empties the clipboard and makes it work normally.
void ResetFakeClipboard();

// Puts `text` and its NUL on the clipboard.
void PutOnFakeClipboard(const std::string& text);
