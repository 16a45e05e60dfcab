/*
 * Counts down to the chosen write or close; a countdown rests at 0, so each arming fails one call
 * only.
 */
#include "stream_faults.h"

#include "file_stream.h"

namespace {

int writeToFail = 0;
int closeToFail = 0;

}  // namespace

void FailStreamWrite(int n) { writeToFail = n; }

void FailStreamClose(int n) { closeToFail = n; }

size_t WriteToStream(const void* data, size_t size, std::FILE* stream) {
    if (writeToFail > 0 && --writeToFail == 0) return std::fwrite(data, 1, size / 2, stream);
    return std::fwrite(data, 1, size, stream);
}

int CloseStream(std::FILE* stream) {
    // The stream is really closed even when a failure is reported.
    int result = std::fclose(stream);
    if (closeToFail > 0 && --closeToFail == 0) return EOF;
    return result;
}
