/*
 * Passes bytes through the C streams, flushing after each write so that a failure shows in the
 * call that met it.
 */
#include "cli/standard_streams.h"

#include <cstdio>

#include "cli/read_input.h"
#include "files/file_stream.h"

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#endif

void PrepareStandardStreams() {
#ifdef _WIN32
    _setmode(_fileno(stdin), _O_BINARY);
    _setmode(_fileno(stdout), _O_BINARY);
#endif
    WidenPipe(fileno(stdout));
}

int WriteStandardOutput(const char* data, ptrdiff_t length) {
    size_t count = static_cast<size_t>(length);
    if (count > 0 && WriteToStream(data, count, stdout) != count) return 0;
    return std::fflush(stdout) == 0 ? 1 : 0;
}

int CopyToStandardOutput(std::FILE* scratch) {
    // Bytes still buffered must reach the scratch file before it is read from its start.
    if (std::fflush(scratch) != 0 || std::fseek(scratch, 0, SEEK_SET) != 0) return 0;
    static char buffer[size_t{1} << 16];
    for (;;) {
        const size_t count = std::fread(buffer, 1, sizeof buffer, scratch);
        // A count of 0 means the end or a read error, and ferror tells which.
        if (count == 0) return std::ferror(scratch) ? 0 : 1;
        if (WriteStandardOutput(buffer, static_cast<ptrdiff_t>(count)) == 0) return 0;
    }
}
