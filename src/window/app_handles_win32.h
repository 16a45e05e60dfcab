// The two handles of the running Windows program: the module instance that every resource is
// loaded from, and the main dialog, which owns every message box and the clipboard.
#pragma once

#include <windows.h>

extern HINSTANCE appInstance;
extern HWND mainWindow;
