// What kestrova-cli tells its user, and its half of the platform seam (LoadText,
// SetStatusText). A message that the window shows in a box goes to standard error as
// "kestrova-cli: NAME: TEXT", NAME being the file it concerns, which the caller names: nothing
// that kestrova-cli links shows a box. The status line is kept as the window's status bar
// keeps it, and printed after a target when asked for.
#pragma once

#include <cstdarg>
#include <cstdio>

// Prints the line that `format` makes of its values, its line end included, on `stream` in one
// piece, as every line that may name a file is printed (text_lines.h).
void PrintLine(std::FILE* stream, const char* format, ...);
void PrintLineOf(std::FILE* stream, const char* format, va_list values);

// Prints `text` as a failure concerning the file `name`.
void ReportFailureText(const char* name, const char* text);

// Prints the string `textId` as a failure concerning the file `name`, followed by the
// system's reason, errno value `reason`, in parentheses unless it is 0.
void ReportFailure(const char* name, int textId, int reason = 0);

// Tells where the whole result of `name` is kept after a write-back that failed midway.
void ReportKeptResult(const char* name, const char* keptPath);

// Prints the current status line on `stream`, after `name` and ": " unless `name` is null.
void PrintStatusLine(std::FILE* stream, const char* name);
