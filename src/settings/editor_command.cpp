#include "editor_command.h"

#include <cstdio>
#include <cstring>

#include "settings.h"

const char* SplitTemplate(char* output) {
    const char* commandLine = Settings.commandLineTemplate;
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
        if (*c == '%') *output++ = '%';
        // Any other character after a percent sign is dropped with it, "%M" included.
    }
}

bool ComposeEditorParameters(char (&parameters)[composeBufferSize]) {
    // The folded text is never longer than the template, which always fits.
    const char* rest = SplitTemplate(parameters);
    if (rest == Settings.commandLineTemplate) return true;
    // Further "%m" in the rest stay as they are, and so do doubled percent signs.
    size_t used = std::strlen(parameters);
    int length = std::snprintf(parameters + used, sizeof parameters - used, "%s%s%s",
                               Settings.mapperDir, Settings.mapperName, rest);
    return length >= 0 && static_cast<size_t>(length) < sizeof parameters - used;
}

bool ComposeEditorProgram(char (&program)[composeBufferSize]) {
    int length =
        std::snprintf(program, sizeof program, "%s%s", Settings.editorDir, Settings.editorName);
    return length >= 0 && length < composeBufferSize;
}
