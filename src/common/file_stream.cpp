#include "file_stream.h"

#include "fault_points.h"

size_t WriteToStream(const void* data, size_t size, std::FILE* stream) {
    if (FaultAt(FaultPoint::StreamWrite)) return 0;
    return std::fwrite(data, 1, size, stream);
}

int CloseStream(std::FILE* stream) {
    int result = std::fclose(stream);
    return FaultAt(FaultPoint::StreamClose) ? EOF : result;
}
