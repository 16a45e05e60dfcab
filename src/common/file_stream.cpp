#include "file_stream.h"

#include <cerrno>

#include "fault_points.h"

size_t WriteToStream(const void* data, size_t size, std::FILE* stream) {
    // A refused write is played as a full disk.
    if (FaultAt(FaultPoint::StreamWrite)) {
        errno = ENOSPC;
        return 0;
    }
    return std::fwrite(data, 1, size, stream);
}

int CloseStream(std::FILE* stream) {
    // The real fclose comes first, so a played failure still flushes and releases the stream.
    int result = std::fclose(stream);
    if (!FaultAt(FaultPoint::StreamClose)) return result;
    errno = ENOSPC;
    return EOF;
}
