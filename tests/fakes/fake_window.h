// The tests' half of the platform around the main window: texts come from the compiled
// string table, every message box and status text is recorded instead of shown, and the
// window's clipboard mode, size and moves are plain values that the tests set and read.
#pragma once

#include <string>
#include <vector>

struct ShownMessageBox {
    std::string text;
    std::string caption;
    int textId;  // the string the text was made from
};

struct WindowMove {
    int left, top, width, height;
};

struct FakeWindow {
    std::vector<ShownMessageBox> messageBoxes;
    std::vector<std::string> statusTexts;
    std::vector<bool> waitingAtStatusTexts;  // whether the wait cursor showed at each text
    bool waiting = false;                    // the wait cursor shows
    bool targetIsClipboard = false;
    int width = 500, height = 120;  // the window's size as the system would report it
    int extraWidth = 0;             // how much wider than its smallest width it was made
    std::vector<WindowMove> moves;
};

extern FakeWindow fakeWindow;

// Puts the window back into its first state: nothing shown, file mode, never moved.
void ResetFakeWindow();
