// The one settings record of the run: how the mapper is opened for editing, the mapper, the
// target and the editor program (each a directory ending with the separator plus a bare
// name; the full path is their concatenation, composed where it is needed), the filter last
// used to browse for each, and the main window's remembered position. Filled once from the
// configuration file or from the defaults, written back when the main window closes.
#pragma once

#include "common/buffer_sizes.h"

struct SettingsRecord {
    int useCustomEditor;  // 0: the application associated with the mapper opens it
    char commandLineTemplate[pathBufferSize];  // the editor's parameters; "%m" is the mapper
    char editorName[pathBufferSize];
    int editorFilterIndex;
    char editorDir[pathBufferSize];
    char mapperName[pathBufferSize];
    int mapperFilterIndex;
    char mapperDir[pathBufferSize];
    char targetName[pathBufferSize];
    int targetFilterIndex;
    char targetDir[pathBufferSize];
    int windowLeft;  // the main window's left edge at its last accepted move
    int windowTop;
};

extern SettingsRecord Settings;

// Sets every field but the window's position to its default: the example mapper and sample
// target beside the program, and the system's text editor with the mapper as its parameter.
// Clipboard mode is not a field and stays as it is.
void ApplyDefaultSettings();
