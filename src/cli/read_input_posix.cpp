#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>

#include "cli/read_input.h"

ptrdiff_t ReadSomeInput(int descriptor, char* into, size_t room) {
    if (room > SSIZE_MAX) room = SSIZE_MAX;
    for (;;) {
        ssize_t count = read(descriptor, into, room);
        if (count >= 0 || errno != EINTR) return count;
    }
}

bool MoreInputWaiting(int descriptor) {
    pollfd waiting = {descriptor, POLLIN, 0};
    // A hang-up or an error is waiting too: the next read returns the end or the reason.
    return poll(&waiting, 1, inputPatienceMilliseconds) != 0;
}

void WidenPipe(int descriptor) {
#ifdef F_SETPIPE_SZ
    // 1 MiB is the most that Linux gives a program without privileges, unless set otherwise.
    constexpr int pipeBytes = 1 << 20;
    fcntl(descriptor, F_SETPIPE_SZ, pipeBytes);
#else
    static_cast<void>(descriptor);
#endif
}

bool ReadsAFile(int descriptor) {
    struct stat status;
    return fstat(descriptor, &status) == 0 && S_ISREG(status.st_mode);
}

int64_t InputBytesLeft(int descriptor) {
    struct stat status;
    if (fstat(descriptor, &status) != 0 || !S_ISREG(status.st_mode)) return -1;
    // Standard input may be a file that another program has read part of.
    off_t at = lseek(descriptor, 0, SEEK_CUR);
    return at >= 0 && at <= status.st_size ? status.st_size - at : status.st_size;
}

ptrdiff_t ReadInputAt(int descriptor, int64_t offset, char* into, size_t room) {
    if (room > SSIZE_MAX) room = SSIZE_MAX;
    for (;;) {
        ssize_t count = pread(descriptor, into, room, static_cast<off_t>(offset));
        if (count >= 0 || errno != EINTR) return count;
    }
}
