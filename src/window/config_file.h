// The configuration file "conf" beside the executable: the settings record, whether the
// target is the clipboard, and the main window's position and extra width, stored as fields
// back to back with no header. Numbers are four bytes, little-endian; texts are their
// characters and a NUL:
//
//   useCustomEditor, commandLineTemplate, editorName, editorFilterIndex, editorDir,
//   mapperName, mapperFilterIndex, mapperDir, clipboardMode, targetName, targetFilterIndex,
//   targetDir, windowLeft, windowTop, extraWidth
//
// A complete file is 39 to 1852 bytes long; bytes after the last field are never read.
#pragma once

// Fills the settings from the file, turns on clipboard mode when it was on, and moves the
// main window to its remembered place and width. A missing file gives the defaults silently;
// a corrupt one gives them after a message, in file mode, with the window where it is.
void LoadSettings();

// Writes the settings, clipboard mode and the window's place and extra width to the file.
// A file that cannot be opened or written is reported; the program closes all the same.
void SaveSettings();
