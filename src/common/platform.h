// What every program around the portable code supplies: texts and messages, and the
// system's paths. The portable libraries call these plain functions and never include
// <windows.h>. Each program links its own half of the texts and messages: the Windows
// program shows them in its main window, the benchmark's driver on standard error, and the
// tests record every call so that they can check it. kestrova-cli supplies the texts and the
// status line, and shows no box: it reports each failure itself, naming the file it concerns.
// The main window and the clipboard, which only the Windows program and the tests supply, are
// in window_platform.h.
#pragma once

// --- Texts and messages ---------------------------------------------------------------------

// Loads string resource `id` into `buffer`: at most `limit` - 1 bytes and a NUL.
// Returns the number of bytes loaded, 0 for an unknown id.
int LoadText(int id, char* buffer, int limit);

// Shows `text` under `caption` with an OK button and no icon, owned by the main window,
// and waits until the user closes it. `textId` is the string the text was made from, by
// which the tests tell the messages apart.
void ShowMessageBox(int textId, const char* text, const char* caption);

// Makes `text` the normal text of the main window's status bar.
void SetStatusText(const char* text);

// --- System paths: one half for Windows and one for POSIX, shared by every front end --------

// Writes the full path of the running executable into `buffer`, at most `limit` bytes with
// the NUL; a longer path is cut. Leaves the buffer as it was when the path is unknown.
void ExecutablePath(char* buffer, int limit);

// Writes the system's directory of programs, without a trailing separator: the Windows
// directory on Windows, where the default editor lives.
void WindowsDirectory(char* buffer, int limit);
