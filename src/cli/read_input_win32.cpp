// The C runtime's descriptors over Windows handles: a pipe tells how much it holds, a disk
// file always has its next bytes or its end at hand, and a console waits for its user.
#include <io.h>
#include <windows.h>

#include <climits>
#include <cstdio>

#include "cli/read_input.h"

ptrdiff_t ReadSomeInput(int descriptor, char* into, size_t room) {
    unsigned count = room > INT_MAX ? INT_MAX : static_cast<unsigned>(room);
    return _read(descriptor, into, count);
}

bool MoreInputWaiting(int descriptor) {
    HANDLE handle = reinterpret_cast<HANDLE>(_get_osfhandle(descriptor));
    switch (GetFileType(handle)) {
        case FILE_TYPE_DISK:
            return true;
        case FILE_TYPE_PIPE: {
            // A pipe whose writer has gone fails to peek: its end is waiting. A wait of a
            // millisecond would take the timer's tick, some 15 ms, so the writer is given the
            // processor once before the second look.
            for (int look = 0; look < 2; ++look) {
                DWORD available = 0;
                if (!PeekNamedPipe(handle, nullptr, 0, nullptr, &available, nullptr) ||
                    available > 0) {
                    return true;
                }
                if (look == 0) SwitchToThread();
            }
            return false;
        }
        default:
            return false;
    }
}

// A Windows pipe's buffer is set by whoever makes it.
void WidenPipe(int) {}

bool ReadsAFile(int descriptor) {
    return GetFileType(reinterpret_cast<HANDLE>(_get_osfhandle(descriptor))) == FILE_TYPE_DISK;
}

int64_t InputBytesLeft(int descriptor) {
    HANDLE handle = reinterpret_cast<HANDLE>(_get_osfhandle(descriptor));
    LARGE_INTEGER size;
    if (GetFileType(handle) != FILE_TYPE_DISK || !GetFileSizeEx(handle, &size)) return -1;
    // Standard input may be a file that another program has read part of.
    int64_t at = _lseeki64(descriptor, 0, SEEK_CUR);
    return at >= 0 && at <= size.QuadPart ? size.QuadPart - at : size.QuadPart;
}

ptrdiff_t ReadInputAt(int descriptor, int64_t offset, char* into, size_t room) {
    // As pread does, the read leaves the file's position where it was.
    __int64 position = _lseeki64(descriptor, 0, SEEK_CUR);
    if (position < 0 || _lseeki64(descriptor, offset, SEEK_SET) < 0) return -1;
    ptrdiff_t read = ReadSomeInput(descriptor, into, room);
    if (_lseeki64(descriptor, position, SEEK_SET) < 0) return -1;
    return read;
}
