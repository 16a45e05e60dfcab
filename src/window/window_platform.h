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

// Copies the clipboard's text with its NUL into a new block from the C heap; `length` counts
// the NUL. Returns 0, 1 when the clipboard cannot be opened or holds no text, 2 when the
// copy cannot be allocated, 3 when the text holds characters that the system's code page
// cannot show: its plain text then has stand-ins for them, and writing a result back would
// lose them for good. Only with 0 is anything handed out.
int ReadClipboardText(char*& buffer, ptrdiff_t& length);

// Replaces the clipboard's whole content with the `length` bytes at `data` in `format`.
// Returns 1 when the clipboard holds them, 0 when it does not.
int WriteClipboard(ptrdiff_t length, const char* data, unsigned format);
