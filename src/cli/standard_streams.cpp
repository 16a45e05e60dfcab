#include "standard_streams.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "file_stream.h"
#include "heap.h"

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#endif

namespace {

// The first block for standard input; each time it fills, it doubles, so that the bytes
// copied while it grows stay in proportion to the input.
constexpr ptrdiff_t firstInputBlock = 64 * 1024;

}  // namespace

void UseBinaryStandardStreams() {
#ifdef _WIN32
    _setmode(_fileno(stdin), _O_BINARY);
    _setmode(_fileno(stdout), _O_BINARY);
#endif
}

int ReadStandardInput(char*& buffer, ptrdiff_t& size) {
    char* block = nullptr;
    ptrdiff_t capacity = 0;
    ptrdiff_t length = 0;
    for (;;) {
        if (length == capacity) {
            // No block of more than half the address space can be had.
            if (capacity > PTRDIFF_MAX / 2) {
                std::free(block);
                return 2;
            }
            ptrdiff_t grown = capacity == 0 ? firstInputBlock : 2 * capacity;
            void* bigger = ResizeHeapBlock(block, static_cast<size_t>(grown));
            if (bigger == nullptr) {
                std::free(block);
                return 2;
            }
            block = static_cast<char*>(bigger);
            capacity = grown;
        }
        size_t wanted = static_cast<size_t>(capacity - length);
        size_t count = std::fread(block + length, 1, wanted, stdin);
        length += static_cast<ptrdiff_t>(count);
        // fread comes back short only at the end of the input or on an error.
        if (count < wanted) {
            if (std::ferror(stdin)) {
                std::free(block);
                return 1;
            }
            break;
        }
    }
    buffer = block;
    size = length;
    return 0;
}

int WriteStandardOutput(const char* data, ptrdiff_t length) {
    size_t count = static_cast<size_t>(length);
    if (count > 0 && WriteToStream(data, count, stdout) != count) return 0;
    return std::fflush(stdout) == 0 ? 1 : 0;
}
