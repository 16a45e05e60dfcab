// System paths on POSIX systems.
#include <unistd.h>

#include <cstdio>

#include "common/platform.h"

void ExecutablePath(char* buffer, int limit) {
    if (limit <= 0) return;
    // The kernel's link is the real path, with every symbolic link resolved.
    ssize_t length = readlink("/proc/self/exe", buffer, limit - 1);
    if (length >= 0) buffer[length] = '\0';
}

void WindowsDirectory(char* buffer, int limit) {
    // No Windows directory here; the system's programs live in /usr/bin.
    if (limit > 0) std::snprintf(buffer, limit, "%s", "/usr/bin");
}
