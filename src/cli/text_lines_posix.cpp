#include "cli/text_lines.h"

// A POSIX terminal shows the bytes of the locale's encoding, which the names already are in.
void WriteTextLine(std::FILE* stream, const char* line, size_t length) {
    std::fwrite(line, 1, length, stream);
}
