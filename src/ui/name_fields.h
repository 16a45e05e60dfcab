// The two name fields of the main dialog, the mapper's and the target's, are read-only; the
// one way to set a file in them by hand is to drop it from the shell. Both are subclassed
// with NameFieldProc, which takes a single dropped file as the mapper or the target, scrolls
// each new path and each new width of the field to the end of the path, where the file's
// name is, and lets Enter do nothing there.
#pragma once

#include <windows.h>

// Subclasses both fields and makes them, and only them, drop targets for files.
void InstallNameFields(HWND dialog);

// Gives both fields their own window procedures back.
void RemoveNameFields(HWND dialog);

LRESULT CALLBACK NameFieldProc(HWND field, UINT message, WPARAM wParam, LPARAM lParam);
