#include "files/target_transfer.h"

#include <sys/stat.h>
#ifdef _WIN32
#include <io.h>
#else
#include <unistd.h>
#endif

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "common/buffer_sizes.h"
#include "common/scoped.h"
#include "common/scrambled_constants.h"
#include "files/file_replacement.h"
#include "files/file_stream.h"

namespace {

// The first block for a stream of unknown size; each time it fills, it doubles, so that the
// bytes copied while it grows stay in proportion to the input.
constexpr int64_t firstUnknownBlock = 64 * 1024;

// The bytes a regular file holds, or -1 where its size says nothing (a pipe, a device, a
// kernel file that reads as empty until it is read).
int64_t KnownLength(std::FILE* stream) {
#ifdef _WIN32
    struct _stat64 status;
    if (_fstat64(fileno(stream), &status) != 0) return -1;
#else
    struct stat status;
    if (fstat(fileno(stream), &status) != 0) return -1;
#endif
    return S_ISREG(status.st_mode) && status.st_size > 0 ? status.st_size : -1;
}

// Reads the open `file`, a regular file, whole through a stream of its own.
ReadResult ReadOpenFile(char*& buffer, const HeldFile& file, ptrdiff_t& size, int addTerminator) {
    if (file.kind != FileKind::Regular) return ReadResult::Unreadable;
    char mode[composeBufferSize];
#ifdef _WIN32
    int descriptor = _dup(file.descriptor);
    ScopedFile stream(descriptor >= 0 ? _fdopen(descriptor, Unscramble(ReadMode, mode)) : nullptr);
    if (stream.Get() == nullptr && descriptor >= 0) _close(descriptor);
#else
    int descriptor = dup(file.descriptor);
    ScopedFile stream(descriptor >= 0 ? fdopen(descriptor, Unscramble(ReadMode, mode)) : nullptr);
    if (stream.Get() == nullptr && descriptor >= 0) close(descriptor);
#endif
    if (stream.Get() == nullptr) return ReadResult::Unreadable;
    return ReadWholeStream(buffer, stream.Get(), size, addTerminator);
}

}  // namespace

ReadResult ReadWholeStream(char*& buffer, std::FILE* stream, ptrdiff_t& size, int addTerminator) {
    const int64_t terminator = addTerminator ? 1 : 0;
    const int64_t known = KnownLength(stream);
    // A file of known size gets one block that fits it exactly; it is grown only if the file
    // grows while it is read.
    int64_t capacity = known >= 0 ? known + terminator : firstUnknownBlock;
    int64_t length = 0;
    HeapBlock block;
    for (;;) {
        // An empty file still gets a block of its own, which the caller frees like any other.
        bool fits = capacity <= static_cast<int64_t>(PTRDIFF_MAX) &&
                    static_cast<uint64_t>(capacity) <= SIZE_MAX;
        if (!fits || !block.Resize(capacity > 0 ? static_cast<size_t>(capacity) : 1)) {
            // A shortage of memory is the program's own, with no reason of the system's.
            buffer = nullptr;
            errno = 0;
            return ReadResult::NoMemory;
        }
        size_t wanted = static_cast<size_t>(capacity - terminator - length);
        size_t count = std::fread(block.Get() + length, 1, wanted, stream);
        length += static_cast<int64_t>(count);
        // A full block may not be the end: one more byte tells.
        int next = count == wanted ? std::fgetc(stream) : EOF;
        if (next == EOF) {
            // A read error leaves the system's reason in errno.
            if (std::ferror(stream)) return ReadResult::Unreadable;
            break;
        }
        std::ungetc(next, stream);
        capacity = capacity < firstUnknownBlock ? firstUnknownBlock : 2 * capacity;
    }
    if (addTerminator) block.Get()[length] = '\0';
    buffer = block.Release();
    size = static_cast<ptrdiff_t>(length + terminator);
    return ReadResult::Read;
}

ReadResult ReadFileToItsEnd(char*& buffer, const char* path, ptrdiff_t& size, int addTerminator,
                            FileIdentity* identity) {
    char mode[composeBufferSize];
    ScopedFile file(OpenFileStream(path, Unscramble(ReadMode, mode)));
    if (file.Get() == nullptr) return ReadResult::Unreadable;
    if (identity != nullptr && !IdentityOf(fileno(file.Get()), *identity)) {
        return ReadResult::Unreadable;
    }
    return ReadWholeStream(buffer, file.Get(), size, addTerminator);
}

ReadResult ReadWholeFile(char*& buffer, const char* path, ptrdiff_t& size, int addTerminator) {
    ScopedHeldFile file;
    return ReadHeldFile(buffer, file.file, path, size, addTerminator);
}

ReadResult ReadHeldFile(char*& buffer, HeldFile& file, const char* path, ptrdiff_t& size,
                        int addTerminator) {
    // A FIFO is opened without waiting for a writer, and a device, which would never end, is
    // not read: only regular files are.
    if (!OpenHeldFile(file, path)) return ReadResult::Unreadable;
    return ReadOpenFile(buffer, file, size, addTerminator);
}

namespace {

// Writes the `length` bytes at `data` through the replacement just begun, and commits it.
int WriteThrough(FileReplacement& replacement, ptrdiff_t length, const char* data, char* keptPath) {
    size_t count = static_cast<size_t>(length);
    if (WriteToStream(data, count, replacement.stream) != count) {
        AbandonFileReplacement(replacement);
        return 0;
    }
    if (CommitFileReplacement(replacement)) return 1;
    if (replacement.newFileKept && keptPath != nullptr) {
        std::memcpy(keptPath, replacement.newPath, replacementPathSize);
    }
    return 0;
}

}  // namespace

int WriteWholeFile(const char* path, ptrdiff_t length, const char* data, char* keptPath) {
    if (keptPath != nullptr) keptPath[0] = '\0';
    char mode[composeBufferSize];
    FileReplacement replacement;
    if (!BeginFileReplacement(replacement, path, Unscramble(WriteMode, mode))) return 0;
    return WriteThrough(replacement, length, data, keptPath);
}

int WriteHeldFile(const HeldFile& file, ptrdiff_t length, const char* data, char* keptPath) {
    if (keptPath != nullptr) keptPath[0] = '\0';
    char mode[composeBufferSize];
    FileReplacement replacement;
    if (!BeginHeldFileReplacement(replacement, file, Unscramble(WriteMode, mode))) return 0;
    return WriteThrough(replacement, length, data, keptPath);
}
