#include "fakes/fake_window.h"

#include <cstdio>

#include "common/code_page_names.h"
#include "common/platform.h"
#include "common/string_table.h"
#include "window/window_platform.h"

FakeWindow fakeWindow;

void ResetFakeWindow() { fakeWindow = FakeWindow(); }

int LoadText(int id, char* buffer, int limit) { return CopyStringTableText(id, buffer, limit); }

void ShowMessageBox(int textId, const char* text, const char* caption) {
    fakeWindow.messageBoxes.push_back({text, caption, textId});
}

void SetStatusText(const char* text) {
    fakeWindow.statusTexts.push_back(text);
    fakeWindow.waitingAtStatusTexts.push_back(fakeWindow.waiting);
}

void ShowWaitCursor(bool waiting) { fakeWindow.waiting = waiting; }

#ifndef _WIN32
// A code page of one byte a character, ISO 8859-1, whose every byte is the character of its
// number: the configuration file's names beyond it take the way of names that no code page
// holds, as Cyrillic does beside code page 1252.
bool NameFromCodePage(const char* text, char* name, int room) {
    int length = 0;
    for (const unsigned char* c = reinterpret_cast<const unsigned char*>(text); *c != 0; ++c) {
        // The character's bytes and the NUL after them.
        if (length + (*c < 0x80 ? 1 : 2) + 1 > room) return false;
        if (*c < 0x80) {
            name[length++] = static_cast<char>(*c);
        } else {
            name[length++] = static_cast<char>(0xC0 | *c >> 6);
            name[length++] = static_cast<char>(0x80 | (*c & 0x3F));
        }
    }
    name[length] = '\0';
    return true;
}

bool NameInCodePage(const char* name, char* text, int room) {
    int length = 0;
    for (const unsigned char* c = reinterpret_cast<const unsigned char*>(name); *c != 0; ++c) {
        if (length + 2 > room) return false;
        if (*c < 0x80) {
            text[length++] = static_cast<char>(*c);
        } else if ((*c == 0xC2 || *c == 0xC3) && (c[1] & 0xC0) == 0x80) {
            text[length++] = static_cast<char>((*c & 0x03) << 6 | (c[1] & 0x3F));
            ++c;
        } else {
            return false;
        }
    }
    text[length] = '\0';
    return true;
}
#endif

bool TargetIsClipboard() { return fakeWindow.targetIsClipboard; }

void SetTargetIsClipboard(bool clipboard) { fakeWindow.targetIsClipboard = clipboard; }

void GetMainWindowSize(int& width, int& height) {
    width = fakeWindow.width;
    height = fakeWindow.height;
}

void MoveMainWindow(int left, int top, int width, int height) {
    fakeWindow.moves.push_back({left, top, width, height});
}

int MainWindowExtraWidth() { return fakeWindow.extraWidth; }
