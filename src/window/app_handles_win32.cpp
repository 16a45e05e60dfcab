#include "window/app_handles_win32.h"

HINSTANCE appInstance = nullptr;
HWND mainWindow = nullptr;
