// A file's identity on Windows: its volume's serial number and its file index, which every
// hard link to it shares. (The C library's stat has no inode there.)
#include <windows.h>

#include "same_file.h"

namespace {

bool IdentityOf(const char* path, BY_HANDLE_FILE_INFORMATION& information) {
    HANDLE file = CreateFileA(path, 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                              nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    bool known = GetFileInformationByHandle(file, &information) != 0;
    CloseHandle(file);
    return known;
}

}  // namespace

bool IsSameFile(const char* a, const char* b) {
    BY_HANDLE_FILE_INFORMATION first, second;
    return IdentityOf(a, first) && IdentityOf(b, second) &&
           first.dwVolumeSerialNumber == second.dwVolumeSerialNumber &&
           first.nFileIndexHigh == second.nFileIndexHigh &&
           first.nFileIndexLow == second.nFileIndexLow;
}
