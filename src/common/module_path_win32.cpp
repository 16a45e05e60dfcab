// The executable's path on Windows.
#include <windows.h>

#include "platform.h"

void ExecutablePath(char* buffer, int limit) {
    if (limit <= 0) return;
    DWORD length = GetModuleFileNameA(GetModuleHandleA(nullptr), buffer, limit);
    // A path that fills the buffer is cut and, on older systems, left without its NUL.
    if (length >= static_cast<DWORD>(limit)) buffer[limit - 1] = '\0';
}
