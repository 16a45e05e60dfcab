// The lines of text that kestrova-cli writes for its user: its messages and status lines, and
// the headers and findings around its tables. A line may name a file, and a name is UTF-8
// inside the program on Windows (file_names_win32.h), so each line goes out whole through
// here, where the system shows it; the results of the targets are bytes and never pass here.
//
// A line may stand at the foot of the terminal between these lines, redrawn in place: the
// progress line (progress_line.h). Every line of text takes it off the terminal first and
// puts it back after, so that no line lands in the middle of it.
#pragma once

#include <cstddef>
#include <cstdio>

// Writes the finished line `line`, its `length` bytes with its line end, on `stream`, around
// the standing line. On Windows a console is given it in wide characters, so that it shows
// every name whatever the console's code page; a file or a pipe gets the bytes as they are,
// the names in UTF-8. Elsewhere a line is always its bytes.
void WriteTextLine(std::FILE* stream, const char* line, size_t length);

// Writes `length` bytes of text on `stream` as WriteTextLine does, but leaves the standing
// line where it is: for that line's own drawing.
void WriteShownText(std::FILE* stream, const char* text, size_t length);

// True when `stream` is shown on a terminal (on Windows, a console) rather than kept in a file
// or passed down a pipe.
bool ShowsOnTerminal(std::FILE* stream);

// The width in columns of the terminal that shows `stream`, or terminalColumnsUnknown where it
// does not tell (a pseudo-terminal that no one has given a size); 0 where `stream` is not
// shown on a terminal.
int TerminalColumns(std::FILE* stream);
constexpr int terminalColumnsUnknown = 80;

// A line drawn in place at the foot of the terminal, which the lines of text go around.
class StandingLine {
public:
    // Clears it from the terminal, if it is drawn there.
    virtual void TakeOff() = 0;
    // Draws it again, if TakeOff cleared it.
    virtual void PutBack() = 0;

protected:
    ~StandingLine() = default;
};

// Makes `line` the standing line, or none when it is null. The lines of text are written on
// one thread, the one that runs the targets, and so is the standing line drawn.
void SetStandingLine(StandingLine* line);

// Keeps the standing line off the terminal while it lives, for text that is written in more
// than one piece, such as a table's rows. One inside another puts it back only at the end of
// the outer.
class StandingLineAside {
public:
    StandingLineAside();
    ~StandingLineAside();
    StandingLineAside(const StandingLineAside&) = delete;
    StandingLineAside& operator=(const StandingLineAside&) = delete;
};
