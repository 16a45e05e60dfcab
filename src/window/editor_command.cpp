#include "window/editor_command.h"

#include <cstdio>
#include <cstring>

#include "window/settings.h"

namespace {

// A byte that continues a UTF-8 character, rather than starting one.
bool ContinuesACharacter(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

}  // namespace

const char* SplitTemplate(const char* commandLine, char* output) {
    bool percentWaits = false;
    for (const char* c = commandLine;; ++c) {
        if (*c == '\0') {
            // A trailing percent sign is dropped.
            *output = '\0';
            return commandLine;
        }
        if (!percentWaits) {
            if (*c == '%') {
                percentWaits = true;
            } else {
                *output++ = *c;
            }
            continue;
        }
        percentWaits = false;
        if (*c == 'm') {
            *output = '\0';
            return c + 1;
        }
        if (*c == '%') {
            *output++ = '%';
        } else {
            // Any other character after a percent sign is dropped with it, "%M" included, and
            // a character of several bytes whole.
            while (ContinuesACharacter(c[1])) ++c;
        }
    }
}

namespace {

// Where the editor is a batch file, the command interpreter reads its parameters, and an
// unquoted "&" in a path (a folder may be named "R&mkdir X&") would start a command of its
// own. A path with a blank or any character that the interpreter treats specially is quoted
// unless the template has already opened quotes around it.
bool NeedsQuotes(const char* text) { return std::strpbrk(text, " \t&|<>^()%!") != nullptr; }

bool InsideQuotes(const char* text) {
    bool inside = false;
    for (const char* c = text; *c != '\0'; ++c) inside ^= *c == '"';
    return inside;
}

}  // namespace

bool ComposeEditorParameters(const char* commandLine, char* parameters, size_t room) {
    // The folded text is never longer than the template.
    if (std::strlen(commandLine) >= room) return false;
    const char* rest = SplitTemplate(commandLine, parameters);
    if (rest == commandLine) return true;
    const char* directory = Settings.mapperDir;
    const char* name = Settings.mapperName;
    // No file name holds a quotation mark, and one would end the quotes around the path.
    if (std::strchr(directory, '"') != nullptr || std::strchr(name, '"') != nullptr) {
        return false;
    }
    const char* quote =
        !InsideQuotes(parameters) && (NeedsQuotes(directory) || NeedsQuotes(name)) ? "\"" : "";
    // Further "%m" in the rest stay as they are, and so do doubled percent signs.
    size_t used = std::strlen(parameters);
    int length = std::snprintf(parameters + used, room - used, "%s%s%s%s%s", quote, directory, name,
                               quote, rest);
    return length >= 0 && static_cast<size_t>(length) < room - used;
}

bool ComposeEditorProgram(char* program, size_t room) {
    int length = std::snprintf(program, room, "%s%s", Settings.editorDir, Settings.editorName);
    return length >= 0 && static_cast<size_t>(length) < room;
}
