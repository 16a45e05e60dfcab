// System paths on Windows.
#include <windows.h>

#include "platform.h"

void ExecutablePath(char* buffer, int limit) {
    if (limit <= 0) return;
    DWORD length = GetModuleFileNameA(GetModuleHandleA(nullptr), buffer, limit);
    // A path that fills the buffer is cut and, on older systems, left without its NUL.
    if (length >= static_cast<DWORD>(limit)) buffer[limit - 1] = '\0';
}

void WindowsDirectory(char* buffer, int limit) {
    if (limit <= 0) return;
    UINT length = GetWindowsDirectoryA(buffer, limit);
    // Too long a directory is reported by its size and not copied at all.
    if (length == 0 || length >= static_cast<UINT>(limit)) buffer[0] = '\0';
}
