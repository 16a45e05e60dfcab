// System paths on Windows, as the programs keep names: in UTF-8 (file_names_win32.h).
#include <windows.h>

#include <cstring>

#include "common/file_names_win32.h"
#include "common/platform.h"

namespace {

// Room for the longest path these calls give, in UTF-16 and in UTF-8.
constexpr DWORD wideRoom = 32768;
constexpr int nameRoom = 3 * wideRoom;

}  // namespace

void ExecutablePath(char* buffer, int limit) {
    if (limit <= 0) return;
    static wchar_t wide[wideRoom];
    static char name[nameRoom];
    DWORD length = GetModuleFileNameW(GetModuleHandleW(nullptr), wide, wideRoom);
    if (length == 0 || length >= wideRoom || !NameFromWide(wide, name, nameRoom)) return;
    // A path longer than the limit is cut, before a character rather than through it.
    size_t kept = std::strlen(name);
    if (kept >= static_cast<size_t>(limit)) {
        kept = static_cast<size_t>(limit) - 1;
        while (kept > 0 && (static_cast<unsigned char>(name[kept]) & 0xC0) == 0x80) --kept;
    }
    std::memcpy(buffer, name, kept);
    buffer[kept] = '\0';
}

void WindowsDirectory(char* buffer, int limit) {
    if (limit <= 0) return;
    wchar_t wide[MAX_PATH + 1];
    UINT length = GetWindowsDirectoryW(wide, MAX_PATH + 1);
    // Too long a directory is reported by its size and not copied at all.
    if (length == 0 || length > MAX_PATH || !NameFromWide(wide, buffer, limit)) buffer[0] = '\0';
}
