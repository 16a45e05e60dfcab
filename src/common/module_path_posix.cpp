// The executable's path on POSIX systems, as the kernel links it: the real path, with every
// symbolic link resolved.
#include <unistd.h>

#include "platform.h"

void ExecutablePath(char* buffer, int limit) {
    if (limit <= 0) return;
    ssize_t length = readlink("/proc/self/exe", buffer, limit - 1);
    if (length >= 0) buffer[length] = '\0';
}
