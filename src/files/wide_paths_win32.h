// The wide paths of the file functions on Windows (file_replacement_win32.cpp), which
// kestrova-cli's walk of a tree reaches its folders by too.
#pragma once

#include <windows.h>

#include "files/file_replacement.h"

// Room for any path the programs keep, in wide characters, made full, and for the prefix
// "\\?\UNC\".
constexpr int widePathSize = replacementPathSize + 8;
using WidePath = wchar_t[widePathSize];

// The errno value for the system's error `error`; EIO for one without a closer value.
int ErrnoFor(DWORD error);

// The name `path` (UTF-8, file_names_win32.h) as the wide functions take it: as given while
// its full form is shorter than MAX_PATH, else full and with the prefix "\\?\", which lifts
// that limit. False with errno set.
bool SystemPath(const char* path, WidePath& wide);
