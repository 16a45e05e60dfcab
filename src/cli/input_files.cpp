/*
 * Opens a named file, or takes standard input as it stands, and passes on ReadWholeStream's result
 * unchanged.
 */
#include "input_files.h"

#include <cerrno>
#include <cstdio>

#include "buffer_sizes.h"
#include "scrambled_constants.h"
#include "target_transfer.h"

int ReadInputFile(const char* path, char*& buffer, ptrdiff_t& size, int addTerminator) {
    char mode[composeBufferSize];
    std::FILE* file = std::fopen(path, Unscramble(ReadMode, mode));
    if (file == nullptr) return 1;
    int result = ReadWholeStream(buffer, file, size, addTerminator);
    // fclose may overwrite errno, which must still tell the caller why a read failed.
    int reason = errno;
    std::fclose(file);
    errno = reason;
    return result;
}

int ReadStandardInput(char*& buffer, ptrdiff_t& size) {
    return ReadWholeStream(buffer, stdin, size, 0);
}
