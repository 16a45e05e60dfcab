#include "target_transfer.h"

#include <sys/stat.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "buffer_sizes.h"
#include "file_replacement.h"
#include "file_stream.h"
#include "heap.h"
#include "scrambled_constants.h"

namespace {

// The length of an open file, or -1 when it has none that can be found by seeking. 64-bit
// on every system, so that a file larger than 2 GiB is measured and not wrapped around.
int64_t FileLength(std::FILE* file) {
#ifdef _WIN32
    if (_fseeki64(file, 0, SEEK_END) != 0) return -1;
    int64_t length = _ftelli64(file);
    if (_fseeki64(file, 0, SEEK_SET) != 0) return -1;
#else
    if (fseeko(file, 0, SEEK_END) != 0) return -1;
    int64_t length = ftello(file);
    if (fseeko(file, 0, SEEK_SET) != 0) return -1;
#endif
    return length;
}

bool IsDirectory(std::FILE* file) {
    struct stat status;
    return fstat(fileno(file), &status) == 0 && S_ISDIR(status.st_mode);
}

}  // namespace

int ReadWholeFile(char*& buffer, const char* path, ptrdiff_t& size, int addTerminator) {
    char mode[composeBufferSize];
    std::FILE* file = std::fopen(path, Unscramble(ReadMode, mode));
    if (file == nullptr) return 1;
    if (IsDirectory(file)) {
        std::fclose(file);
        return 1;
    }

    buffer = nullptr;
    int64_t length = FileLength(file);
    int64_t terminator = addTerminator ? 1 : 0;
    if (length < 0 || length > static_cast<int64_t>(PTRDIFF_MAX) - terminator ||
        static_cast<uint64_t>(length + terminator) > SIZE_MAX) {
        std::fclose(file);
        return 2;
    }
    size = static_cast<ptrdiff_t>(length + terminator);
    size_t contentLength = static_cast<size_t>(length);

    // An empty file still gets a block of its own, which the caller frees like any other.
    buffer = static_cast<char*>(ResizeHeapBlock(nullptr, size > 0 ? size : 1));
    if (buffer == nullptr) {
        std::fclose(file);
        return 2;
    }
    if (std::fread(buffer, 1, contentLength, file) != contentLength) {
        std::free(buffer);
        buffer = nullptr;
        std::fclose(file);
        return 2;
    }
    if (addTerminator) buffer[contentLength] = '\0';
    std::fclose(file);
    return 0;
}

int WriteWholeFile(const char* path, ptrdiff_t length, const char* data) {
    char mode[composeBufferSize];
    FileReplacement replacement;
    if (!BeginFileReplacement(replacement, path, Unscramble(WriteMode, mode))) return 0;
    size_t count = static_cast<size_t>(length);
    if (WriteToStream(data, count, replacement.stream) != count) {
        AbandonFileReplacement(replacement);
        return 0;
    }
    return CommitFileReplacement(replacement);
}
