// The main dialog: the mapper row, the target row, Forward and Reverse, the menu bar and the
// status bar. Its procedure only dispatches: each message to the handler named for it.
#pragma once

#include <windows.h>

// The dialog procedure of the "MainDialog" template. The creation parameter is the
// command-line argument, or null when there is none.
INT_PTR CALLBACK MainDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
