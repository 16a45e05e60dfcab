#include "window/command_line_mapper.h"

#include <cstring>

#include "common/buffer_sizes.h"
#include "common/paths.h"
#include "window/settings.h"

namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

const char* SkipBlanks(const char* text) {
    while (IsBlank(*text)) ++text;
    return text;
}

}  // namespace

const char* ArgumentAfterProgramName(const char* commandLine) {
    const char* c = SkipBlanks(commandLine);
    if (*c == '"') {
        // No escape counts within the program's name: a file name holds no quotation mark.
        const char* closingQuote = std::strchr(c + 1, '"');
        c = closingQuote != nullptr ? closingQuote + 1 : c + std::strlen(c);
    } else {
        while (*c != '\0' && !IsBlank(*c)) ++c;
    }
    return SkipBlanks(c);
}

bool TakeMapperFromArgument(const char* argument) {
    const char* start = argument;
    size_t length;
    if (*start == '"') {
        ++start;
        const char* closingQuote = std::strchr(start, '"');
        length = closingQuote != nullptr ? closingQuote - start : std::strlen(start);
    } else {
        length = std::strlen(start);
        while (length > 0 && (start[length - 1] == ' ' || start[length - 1] == '\t')) --length;
    }
    // A path cut to fit would name another file; the configured mapper stays instead.
    if (length >= static_cast<size_t>(pathBufferSize)) return false;

    char path[pathBufferSize];
    std::memcpy(path, start, length);
    path[length] = '\0';
    char* name = SplitPathName(path);
    std::strcpy(Settings.mapperName, name);
    *name = '\0';
    std::strcpy(Settings.mapperDir, path);
    return true;
}
