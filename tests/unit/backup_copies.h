// What the tests of the backup copy share on either system.
#pragma once

#include <cerrno>
#include <cstddef>
#include <string>

#include "files/file_replacement.h"

// errno after a failed backup copy of the file at `path` to its name with `suffix`, 0 after
// one that succeeded.
inline int BackupReason(const std::string& path, const char* suffix = "~") {
    ScopedHeldFile original;
    errno = 0;
    if (!OpenHeldFile(original.file, path.c_str())) return errno != 0 ? errno : 254;
    if (KeepBackupCopy(original.file, suffix, nullptr) == 1) return 0;
    return errno != 0 ? errno : 254;
}

// Every byte value, over more than one block of the copy.
inline std::string ContentOfEveryByte() {
    std::string content(150000, '\0');
    for (size_t k = 0; k < content.size(); ++k) content[k] = static_cast<char>(k * 7 % 256);
    return content;
}
