// What the portable code asks of the program around it. The portable libraries call these
// plain functions and never include <windows.h>; each front end links its own half: the
// Windows program talks to its main window, kestrova-cli to standard error, and the unit
// tests record every call so that they can check it.
#pragma once

// Loads string resource `id` into `buffer`: at most `limit` - 1 bytes and a NUL.
// Returns the number of bytes loaded, 0 for an unknown id.
int LoadText(int id, char* buffer, int limit);

// Shows `text` under `caption` with an OK button and no icon, owned by the main window,
// and waits until the user closes it.
void ShowMessageBox(const char* text, const char* caption);

// Makes `text` the normal text of the main window's status bar.
void SetStatusText(const char* text);

// Writes the full path of the running executable into `buffer`, at most `limit` bytes with
// the NUL; a longer path is cut. Leaves the buffer as it was when the path is unknown.
// One half for Windows and one for POSIX systems; every front end of one system shares it.
void ExecutablePath(char* buffer, int limit);
