// Every file the user picks by browsing (the mapper, the target file, the editor program)
// goes through the system's Open dialog here. A remembered file is a directory and a bare
// name in two buffers: the dialog opens in that directory with that name typed in, and on OK
// the chosen file's directory and name go back into the same buffers.
#pragma once

#include <windows.h>

#include "window/file_filters.h"

// Both flags every chooser passes: the file must exist, and no read-only check box.
constexpr DWORD chooseExistingFile = OFN_FILEMUSTEXIST | OFN_HIDEREADONLY;

// Shows the Open dialog. Returns 1 when the user chose a file: `directory` (ending with the
// separator), `name` and `filterIndex` then hold the choice. Returns 0 when the dialog was
// cancelled or failed, with nothing changed. Any of the first four may be null.
int ChooseFile(char* directory, char* name, int* filterIndex, FilterBuilder buildFilter,
               const char* defaultExtension, HWND owner, const char* title, DWORD flags);
