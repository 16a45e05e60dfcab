/*
 * Holds the program's one settings record and fills it with defaults, taking texts from the string
 * table and directories from the platform calls.
 */
#include "window/settings.h"

#include <cstring>

#include "common/paths.h"
#include "common/platform.h"
#include "common/scrambled_constants.h"
#include "common/string_table.h"

SettingsRecord Settings;

void ApplyDefaultSettings() {
    Settings.useCustomEditor = 1;
    LoadText(IDS_DEFAULT_COMMAND_LINE, Settings.commandLineTemplate, textLimit);
    LoadText(IDS_DEFAULT_EDITOR_NAME, Settings.editorName, textLimit);
    // The Open dialog counts filters from 1, so 1 is the first description and pattern pair.
    Settings.editorFilterIndex = 1;

    // The directory always gets one separator more, even a drive root that has its own.
    char separator[pathSeparatorLength];
    Unscramble(PathSeparator, separator);
    // The zero fill ends the string after the separator is added: "C:\Windows" has 10 characters,
    // so the separator goes to index 10 and index 11 is still NUL.
    std::memset(Settings.editorDir, 0, sizeof Settings.editorDir);
    WindowsDirectory(Settings.editorDir, pathBufferSize - 1);
    Settings.editorDir[std::strlen(Settings.editorDir)] = separator[0];

    LoadText(IDS_DEFAULT_MAPPER_NAME, Settings.mapperName, textLimit);
    Settings.mapperFilterIndex = 1;
    std::memset(Settings.mapperDir, 0, sizeof Settings.mapperDir);
    ModuleDirectory(Settings.mapperDir);
    LoadText(IDS_DEFAULT_TARGET_NAME, Settings.targetName, textLimit);
    Settings.targetFilterIndex = 1;
    std::memset(Settings.targetDir, 0, sizeof Settings.targetDir);
    ModuleDirectory(Settings.targetDir);
}
