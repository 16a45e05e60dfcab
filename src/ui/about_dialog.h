// Help > "About...": the program's icon and identification texts, and a button that opens
// the program's web page through an Internet shortcut written beside the executable.
#pragma once

#include <windows.h>

INT_PTR CALLBACK AboutDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);

// Writes `fileName` beside the executable as an Internet shortcut to `address` and asks the
// shell to open it, so the user's browser shows the page. Returns 0, opening nothing, when
// the file cannot be written.
int OpenWebShortcut(const char* address, const char* fileName);
