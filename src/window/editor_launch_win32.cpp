#include "window/editor_launch_win32.h"

#include <windows.h>

#include "common/buffer_sizes.h"
#include "common/code_page_names.h"
#include "common/paths.h"
#include "window/editor_command.h"
#include "window/name_calls_win32.h"
#include "window/settings.h"

namespace {

// The command is composed in UTF-8, in which a character takes up to three bytes: room for the
// 299 characters of parameters that the shell is given at most (name_calls_win32.h).
constexpr int composedCommandSize = 3 * composeBufferSize;

}  // namespace

void OpenMapperInEditor() {
    // Nothing checks that the mapper or the program exists: what the shell then shows is
    // all the user sees.
    if (Settings.useCustomEditor == 0) {
        char mapperPath[joinedPathSize];
        JoinPath(mapperPath, Settings.mapperDir, Settings.mapperName);
        OpenWithShell(mapperPath);
        return;
    }
    // The template is a text of the code page and the mapper's path a UTF-8 name; the
    // parameters are composed of both in UTF-8, from the template in UTF-8.
    char commandLine[composedCommandSize];
    char parameters[composedCommandSize];
    char program[composedCommandSize];
    if (!NameFromCodePage(Settings.commandLineTemplate, commandLine, sizeof commandLine) ||
        !ComposeEditorParameters(commandLine, parameters, sizeof parameters) ||
        !ComposeEditorProgram(program, sizeof program)) {
        return;
    }
    OpenWithShell(program, parameters);
}
