#include "fake_window.h"

#include "platform.h"
#include "string_table.h"
#include "window_platform.h"

FakeWindow fakeWindow;

void ResetFakeWindow() { fakeWindow = FakeWindow(); }

int LoadText(int id, char* buffer, int limit) { return CopyStringTableText(id, buffer, limit); }

void ShowMessageBox(int textId, const char* text, const char* caption) {
    fakeWindow.messageBoxes.push_back({text, caption, textId});
}

void SetStatusText(const char* text) { fakeWindow.statusTexts.push_back(text); }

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
