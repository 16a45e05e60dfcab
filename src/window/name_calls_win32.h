// The window calls that take a file name: showing one in a control and handing one to the
// shell. Names are UTF-8 inside the program (file_names_win32.h) and reach both calls in
// UTF-16, so that a name beyond the code page is shown and opened as it is, never as a
// look-alike.
#pragma once

#include <windows.h>

// Sets the text of `window` to the name `name`. False, with the text unchanged, when `name`
// is not UTF-8 or is longer than any name the program keeps.
bool ShowName(HWND window, const char* name);

// Opens `file` with the application associated with it, or starts it when it is a program,
// with `parameters` (null: none), as the shell does for the default verb: no owner, the current
// directory, SW_SHOWNORMAL. The file is a directory and a name whole (joinedPathSize); the
// parameters hold at most 299 characters, as a composed text does. False when either does not
// convert or does not fit, and nothing is started then; what the shell does is its own.
bool OpenWithShell(const char* file, const char* parameters = nullptr);
