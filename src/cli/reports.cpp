#include "cli/reports.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "cli/text_lines.h"
#include "common/buffer_sizes.h"
#include "common/platform.h"
#include "common/string_table.h"
#include "files/file_replacement.h"

namespace {

// The status bar's text, as the window would show it now.
char statusLine[composeBufferSize] = "";

// Room for a line of the usual names on the stack; a longer one is made on the heap.
constexpr int lineRoom = 1024;

}  // namespace

void PrintLineOf(std::FILE* stream, const char* format, va_list values) {
    // The line that finds no room below goes out by the stream's own calls, also clear of the
    // progress line.
    StandingLineAside aside;
    va_list again;
    va_copy(again, values);
    char line[lineRoom];
    int length = std::vsnprintf(line, sizeof line, format, values);
    if (length >= 0 && length < lineRoom) {
        WriteTextLine(stream, line, static_cast<size_t>(length));
    } else if (length >= lineRoom) {
        size_t size = static_cast<size_t>(length) + 1;
        // A message is not the data path's (heap.h): one that finds no room goes out as its
        // bytes, without the wide characters of a console.
        if (char* longer = static_cast<char*>(std::malloc(size))) {
            std::vsnprintf(longer, size, format, again);
            WriteTextLine(stream, longer, static_cast<size_t>(length));
            std::free(longer);
        } else {
            std::vfprintf(stream, format, again);
        }
    }
    va_end(again);
}

void PrintLine(std::FILE* stream, const char* format, ...) {
    va_list values;
    va_start(values, format);
    PrintLineOf(stream, format, values);
    va_end(values);
}

void ReportFailureText(const char* name, const char* text) {
    PrintLine(stderr, "kestrova-cli: %s: %s\n", name, text);
}

void ReportFailure(const char* name, int textId, int reason) {
    char text[textLimit];
    LoadText(textId, text, textLimit);
    if (reason == 0) {
        ReportFailureText(name, text);
        return;
    }
    PrintLine(stderr, "kestrova-cli: %s: %s (%s)\n", name, text, std::strerror(reason));
}

void ReportKeptResult(const char* name, const char* keptPath) {
    char format[textLimit];
    char text[textLimit + replacementPathSize];
    LoadText(IDS_RESULT_KEPT, format, textLimit);
    std::snprintf(text, sizeof text, format, keptPath);
    ReportFailureText(name, text);
}

void PrintStatusLine(std::FILE* stream, const char* name) {
    if (name != nullptr) {
        PrintLine(stream, "%s: %s\n", name, statusLine);
    } else {
        PrintLine(stream, "%s\n", statusLine);
    }
}

int LoadText(int id, char* buffer, int limit) { return CopyStringTableText(id, buffer, limit); }

void SetStatusText(const char* text) { std::snprintf(statusLine, sizeof statusLine, "%s", text); }
