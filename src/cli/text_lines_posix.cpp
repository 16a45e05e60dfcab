#include <unistd.h>

#include "cli/text_lines.h"

// A POSIX terminal shows the bytes of the locale's encoding, which the names already are in.
void WriteShownText(std::FILE* stream, const char* text, size_t length) {
    std::fwrite(text, 1, length, stream);
}

bool ShowsOnTerminal(std::FILE* stream) { return isatty(fileno(stream)) == 1; }
