/*
 * Passes writes and closes straight to the C library, without asking FaultAt.
 */
#include "file_stream.h"

size_t WriteToStream(const void* data, size_t size, std::FILE* stream) {
    return std::fwrite(data, 1, size, stream);
}

int CloseStream(std::FILE* stream) { return std::fclose(stream); }
