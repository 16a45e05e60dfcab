#include <io.h>
#include <windows.h>

#include <climits>

#include "cli/text_lines.h"

namespace {

// A line goes to the console in pieces of this many bytes, each of which makes at most as many
// UTF-16 characters.
constexpr int pieceBytes = 1024;

// True when `line` of `length` bytes is UTF-8 throughout.
bool IsUtf8(const char* line, size_t length) {
    return length <= INT_MAX && MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, line,
                                                    static_cast<int>(length), nullptr, 0) != 0;
}

// The length of the first piece of the UTF-8 `line` of `length` bytes: at most pieceBytes, and
// never through a character, whose continuation bytes are 10xxxxxx.
int FirstPiece(const char* line, size_t length) {
    if (length <= pieceBytes) return static_cast<int>(length);
    int piece = pieceBytes;
    while (piece > 0 && (static_cast<unsigned char>(line[piece]) & 0xC0) == 0x80) --piece;
    return piece;
}

// Writes the UTF-8 `line` to the console `console` piece by piece, moving `line` and `length`
// past each piece that the console took whole.
void WriteToConsole(HANDLE console, const char*& line, size_t& length) {
    wchar_t wide[pieceBytes];
    while (length > 0) {
        int piece = FirstPiece(line, length);
        int count = MultiByteToWideChar(CP_UTF8, 0, line, piece, wide, pieceBytes);
        for (int done = 0; done < count;) {
            DWORD written = 0;
            if (!WriteConsoleW(console, wide + done, static_cast<DWORD>(count - done), &written,
                               nullptr) ||
                written == 0) {
                return;
            }
            done += static_cast<int>(written);
        }
        line += piece;
        length -= static_cast<size_t>(piece);
    }
}

// The console behind `stream`, or null where it goes to a file or a pipe.
HANDLE ConsoleOf(std::FILE* stream) {
    // A program started without the stream has no descriptor for it.
    int descriptor = _fileno(stream);
    HANDLE handle = descriptor >= 0 ? reinterpret_cast<HANDLE>(_get_osfhandle(descriptor))
                                    : INVALID_HANDLE_VALUE;
    DWORD mode = 0;
    return GetConsoleMode(handle, &mode) ? handle : nullptr;
}

}  // namespace

void WriteShownText(std::FILE* stream, const char* text, size_t length) {
    // A console would show the bytes in its own code page, and a name of other letters as
    // others. A line that is not UTF-8 quotes a mapper saved in the code page (--check), which
    // the console shows right only as its bytes.
    HANDLE console = ConsoleOf(stream);
    if (console != nullptr && IsUtf8(text, length)) {
        // What the stream holds goes out first, such as the rows of a table written as bytes.
        std::fflush(stream);
        WriteToConsole(console, text, length);
    }
    // What a console refused is left to the stream, as bytes.
    if (length > 0) std::fwrite(text, 1, length, stream);
}

bool ShowsOnTerminal(std::FILE* stream) { return ConsoleOf(stream) != nullptr; }

int TerminalColumns(std::FILE* stream) {
    HANDLE console = ConsoleOf(stream);
    if (console == nullptr) return 0;
    // The window's width, which may be less than its buffer's.
    CONSOLE_SCREEN_BUFFER_INFO screen;
    if (!GetConsoleScreenBufferInfo(console, &screen)) return terminalColumnsUnknown;
    int columns = screen.srWindow.Right - screen.srWindow.Left + 1;
    return columns > 0 ? columns : terminalColumnsUnknown;
}
