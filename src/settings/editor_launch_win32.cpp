#include "editor_launch_win32.h"

#include <windows.h>

#include <shellapi.h>

#include "editor_command.h"
#include "paths.h"
#include "settings.h"

void OpenMapperInEditor() {
    // Nothing checks that the mapper or the program exists: what the shell then shows is
    // all the user sees.
    if (Settings.useCustomEditor == 0) {
        char mapperPath[joinedPathSize];
        JoinPath(mapperPath, Settings.mapperDir, Settings.mapperName);
        ShellExecuteA(nullptr, nullptr, mapperPath, nullptr, nullptr, SW_SHOWNORMAL);
        return;
    }
    char parameters[composeBufferSize];
    char program[composeBufferSize];
    if (!ComposeEditorParameters(parameters) || !ComposeEditorProgram(program)) return;
    ShellExecuteA(nullptr, nullptr, program, parameters, nullptr, SW_SHOWNORMAL);
}
