#include <sys/ioctl.h>
#include <unistd.h>

#include "cli/text_lines.h"

// A POSIX terminal shows the bytes of the locale's encoding, which the names already are in.
void WriteShownText(std::FILE* stream, const char* text, size_t length) {
    std::fwrite(text, 1, length, stream);
}

bool ShowsOnTerminal(std::FILE* stream) { return isatty(fileno(stream)) == 1; }

int TerminalColumns(std::FILE* stream) {
    if (!ShowsOnTerminal(stream)) return 0;
    winsize size = {};
    return ioctl(fileno(stream), TIOCGWINSZ, &size) == 0 && size.ws_col > 0
               ? size.ws_col
               : terminalColumnsUnknown;
}
