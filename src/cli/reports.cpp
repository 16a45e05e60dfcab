#include "reports.h"

#include <cstdio>
#include <cstring>

#include "buffer_sizes.h"
#include "platform.h"
#include "string_table.h"

namespace {

// The status bar's text, as the window would show it now.
char statusLine[composeBufferSize] = "";

const char* engineMapper = "";
const char* engineTarget = "";

}  // namespace

void ReportFailureText(const char* name, const char* text) {
    std::fprintf(stderr, "kestrova-cli: %s: %s\n", name, text);
}

void ReportFailure(const char* name, int textId, int reason) {
    char text[textLimit];
    LoadText(textId, text, textLimit);
    if (reason == 0) {
        ReportFailureText(name, text);
        return;
    }
    std::fprintf(stderr, "kestrova-cli: %s: %s (%s)\n", name, text, std::strerror(reason));
}

void ReportKeptResult(const char* name, const char* keptPath) {
    char format[textLimit];
    LoadText(IDS_RESULT_KEPT, format, textLimit);
    std::fprintf(stderr, "kestrova-cli: %s: ", name);
    std::fprintf(stderr, format, keptPath);
    std::fputc('\n', stderr);
}

void SetEngineSubjects(const char* mapperName, const char* targetName) {
    engineMapper = mapperName;
    engineTarget = targetName;
}

void PrintStatusLine(std::FILE* stream, const char* name) {
    if (name != nullptr) std::fprintf(stream, "%s: ", name);
    std::fprintf(stream, "%s\n", statusLine);
}

int LoadText(int id, char* buffer, int limit) { return CopyStringTableText(id, buffer, limit); }

// Only the exchange engine shows a box of its own: a memory shortage, which it meets while
// building the target's result, or a corrupt rule of the mapper. The caption is the window's;
// here the program's name stands in its place.
void ShowMessageBox(int textId, const char* text, const char*) {
    ReportFailureText(textId == IDS_OUT_OF_MEMORY ? engineTarget : engineMapper, text);
}

void SetStatusText(const char* text) { std::snprintf(statusLine, sizeof statusLine, "%s", text); }
