// What the portable code asks of the program around it. The portable libraries call these
// plain functions and never include <windows.h>; each front end links its own half: the
// Windows program talks to its main window, kestrova-cli to standard error, and the unit
// tests record every call so that they can check it.
#pragma once

#include <cstddef>

// --- Texts and messages ---------------------------------------------------------------------

// Loads string resource `id` into `buffer`: at most `limit` - 1 bytes and a NUL.
// Returns the number of bytes loaded, 0 for an unknown id.
int LoadText(int id, char* buffer, int limit);

// Shows `text` under `caption` with an OK button and no icon, owned by the main window,
// and waits until the user closes it.
void ShowMessageBox(const char* text, const char* caption);

// Makes `text` the normal text of the main window's status bar.
void SetStatusText(const char* text);

// --- The main window, as the transform command and the configuration file see it -----------

// The target is the clipboard exactly when the main window's "&Target.." button is disabled.
bool TargetIsClipboard();
void SetTargetIsClipboard(bool clipboard);

// The main window's outer size in pixels, and a move of it that does not repaint.
void GetMainWindowSize(int& width, int& height);
void MoveMainWindow(int left, int top, int width, int height);

// How much wider than its smallest width the main window was last made.
int MainWindowExtraWidth();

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

// --- System paths: one half for Windows and one for POSIX, shared by every front end --------

// Writes the full path of the running executable into `buffer`, at most `limit` bytes with
// the NUL; a longer path is cut. Leaves the buffer as it was when the path is unknown.
void ExecutablePath(char* buffer, int limit);

// Writes the system's directory of programs, without a trailing separator: the Windows
// directory on Windows, where the default editor lives.
void WindowsDirectory(char* buffer, int limit);
