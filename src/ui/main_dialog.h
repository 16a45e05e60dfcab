// The main dialog: the mapper row, the target row, Forward and Reverse, the menu bar and the
// status bar. Its procedure only dispatches: each message to the handler named for it.
#pragma once

#include <windows.h>

// Creates the modeless main dialog from the "MainDialog" template, with `argument`, the
// command-line argument in UTF-8 or null, as its creation parameter. It is a Unicode window,
// so that its name fields hold any name; its other texts are the code page's, which the
// system converts. Null when the dialog cannot be made.
HWND CreateMainDialog(const char* argument);

// The dialog procedure of the "MainDialog" template. The creation parameter is the
// command-line argument, or null when there is none.
INT_PTR CALLBACK MainDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
