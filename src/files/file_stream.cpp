#include "files/file_stream.h"

#include <cerrno>

#include "common/fault_points.h"
#ifdef _WIN32
#include "common/file_names_win32.h"
#endif

std::FILE* OpenFileStream(const char* path, const char* mode) {
#ifdef _WIN32
    wchar_t widePath[wideNameRoom];
    wchar_t wideMode[16];
    if (!WideName(path, widePath, wideNameRoom) || !WideName(mode, wideMode, 16)) return nullptr;
    return _wfopen(widePath, wideMode);
#else
    return std::fopen(path, mode);
#endif
}

size_t WriteToStream(const void* data, size_t size, std::FILE* stream) {
    // A refused write is played as a full disk.
    if (FaultAt(FaultPoint::StreamWrite)) {
        errno = ENOSPC;
        return 0;
    }
    return std::fwrite(data, 1, size, stream);
}

int CloseStream(std::FILE* stream) {
    int result = std::fclose(stream);
    if (!FaultAt(FaultPoint::StreamClose)) return result;
    errno = ENOSPC;
    return EOF;
}
