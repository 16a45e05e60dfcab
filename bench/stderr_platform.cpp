// The benchmark driver's half of the platform: texts from the compiled string table, message
// boxes written to standard error, and no status bar to show anything in.
#include <cstdio>

#include "common/platform.h"
#include "common/string_table.h"

int LoadText(int id, char* buffer, int limit) { return CopyStringTableText(id, buffer, limit); }

void ShowMessageBox(int, const char* text, const char* caption) {
    std::fprintf(stderr, "%s: %s\n", caption, text);
}

void SetStatusText(const char*) {}
