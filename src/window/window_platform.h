// What the window's portable code (the transform command and the configuration file) asks of
// the program around it: the main window and the clipboard. Only the Windows program and the
// unit tests supply this half; kestrova-cli has neither a window nor a clipboard and links
// none of the code that calls it. The half that every program supplies is in platform.h.
#pragma once

#include <cstddef>

// --- The main window, as the transform command and the configuration file see it -----------

// The target is the clipboard exactly when the main window's "&Target.." button is disabled.
bool TargetIsClipboard();
void SetTargetIsClipboard(bool clipboard);

// The main window's outer size in pixels, and a move of it that does not repaint.
void GetMainWindowSize(int& width, int& height);
void MoveMainWindow(int left, int top, int width, int height);

// How much wider than its smallest width the main window was last made.
int MainWindowExtraWidth();

// Shows the wait cursor over the program while a transformation runs, or the usual one again.
void ShowWaitCursor(bool waiting);

// --- The clipboard, opened and closed within each call --------------------------------------

// The format of plain text in the system's code page.
constexpr unsigned clipboardTextFormat = 1;

// What a read of the clipboard's text found, by the numbers that the window has always given
// them.
enum class ClipboardRead : int {
    Read = 0,
    // The clipboard cannot be opened, or holds no text.
    Unavailable = 1,
    // The copy cannot be allocated.
    NoMemory = 2,
    // The text holds characters that the system's code page cannot show: its plain text then
    // has stand-ins for them, and writing a result back would lose them for good.
    BeyondCodePage = 3,
};

// Copies the clipboard's text with its NUL into a new block from the C heap; `length` counts
// the NUL. Only when it returns Read is anything handed out.
ClipboardRead ReadClipboardText(char*& buffer, ptrdiff_t& length);

// Replaces the clipboard's whole content with the `length` bytes at `data` in `format`.
// Returns 1 when the clipboard holds them, 0 when it does not.
int WriteClipboard(ptrdiff_t length, const char* data, unsigned format);
