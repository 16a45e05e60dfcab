// The "Editors" dialog, Options > "Mapper Editor...": the user chooses whether "&Mapper.."
// opens the mapper with the application associated with its type, or with a program of
// their own and a command-line template. Only OK stores anything.
#pragma once

#include <windows.h>

// The editor program while the dialog is open; only "&Browse.." changes it, only OK keeps it.
extern char pendingEditorDir[];
extern char pendingEditorName[];

// The dialog procedure of the "Editors" template; the dialog's result is always 1.
INT_PTR CALLBACK EditorDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
