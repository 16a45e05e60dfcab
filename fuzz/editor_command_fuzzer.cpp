// The editor's command and path splitting on any texts: nothing is written past a buffer,
// every result stays within its limit, and the parameters are what the template says, with
// the mapper's path quoted where a command interpreter would split it.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "common/paths.h"
#include "window/editor_command.h"
#include "window/settings.h"

namespace {

// The mapper as it is inserted: in quotation marks when it holds a blank or a character that
// a command interpreter treats specially and the text before it has not opened quotes.
std::string InsertedMapper(const std::string& folded, const std::string& mapper) {
    bool insideQuotes = std::count(folded.begin(), folded.end(), '"') % 2 != 0;
    bool needsQuotes = mapper.find_first_of(" \t&|<>^()%!") != std::string::npos;
    return !insideQuotes && needsQuotes ? '"' + mapper + '"' : mapper;
}

// The parameters as the template's rules describe them, built the plain way; nothing when a
// quotation mark in the mapper's path refuses them.
std::optional<std::string> ExpectedParameters(const std::string& commandLine,
                                              const std::string& mapper) {
    std::string folded;
    for (size_t i = 0; i < commandLine.size(); ++i) {
        if (commandLine[i] != '%') {
            folded += commandLine[i];
        } else if (i + 1 < commandLine.size()) {
            char next = commandLine[++i];
            if (next == 'm') {
                if (mapper.find('"') != std::string::npos) return std::nullopt;
                return folded + InsertedMapper(folded, mapper) + commandLine.substr(i + 1);
            }
            if (next == '%') {
                folded += '%';
            } else {
                // A character of several UTF-8 bytes is dropped whole.
                while (i + 1 < commandLine.size() &&
                       (static_cast<unsigned char>(commandLine[i + 1]) & 0xC0) == 0x80) {
                    ++i;
                }
            }
        }
    }
    return folded;
}

void Set(char* field, const std::string& text) {
    std::strncpy(field, text.c_str(), pathBufferSize - 1);
    field[pathBufferSize - 1] = '\0';
}

void CheckSplit(const std::string& text) {
    std::vector<char> path(text.c_str(), text.c_str() + text.size() + 1);
    char* name = SplitPathName(path.data());
    if (name < path.data() || name > path.data() + std::strlen(path.data())) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Five texts, one after the other, each ended by a NUL: the template, the mapper's
    // directory and name, the editor's directory and name.
    std::vector<std::string> texts(5);
    size_t part = 0;
    for (size_t i = 0; i < size && part < texts.size(); ++i) {
        if (data[i] == '\0') {
            ++part;
        } else {
            texts[part] += static_cast<char>(data[i]);
        }
    }
    Set(Settings.commandLineTemplate, texts[0]);
    Set(Settings.mapperDir, texts[1]);
    Set(Settings.mapperName, texts[2]);
    Set(Settings.editorDir, texts[3]);
    Set(Settings.editorName, texts[4]);

    char parameters[composeBufferSize];
    std::optional<std::string> expected = ExpectedParameters(
        Settings.commandLineTemplate, std::string(Settings.mapperDir) + Settings.mapperName);
    bool fits = expected && expected->size() < composeBufferSize;
    if (ComposeEditorParameters(Settings.commandLineTemplate, parameters, sizeof parameters) !=
        fits) {
        std::abort();
    }
    if (fits && parameters != *expected) std::abort();

    char program[composeBufferSize];
    std::string expectedProgram = std::string(Settings.editorDir) + Settings.editorName;
    fits = expectedProgram.size() < composeBufferSize;
    if (ComposeEditorProgram(program, sizeof program) != fits) std::abort();
    if (fits && program != expectedProgram) std::abort();

    for (const std::string& text : texts) CheckSplit(text);
    return 0;
}
