// File names on Windows. Inside both programs a file name is UTF-8, so that every name the
// system can give, whatever the code page holds, reaches the file calls unchanged: it comes
// in from the wide calls (DragQueryFileW, GetOpenFileNameW, GetCommandLineW,
// GetModuleFileNameW, FindFirstFileExW) and goes out to the wide ones (CreateFileW,
// ShellExecuteW, ...), and no name is ever converted best-fit into another. Texts (the
// string table, the editor's command-line template, the bytes of mappers and targets) stay
// in the code page.
#pragma once

#include <windows.h>

// Room for any name the programs keep (4096 bytes), in UTF-16, made full and with the prefix
// "\\?\UNC\".
constexpr int wideNameRoom = 4096 + 8;

// The UTF-8 name `name` in UTF-16, in `wide` of `room` characters. False, with errno set
// (EILSEQ, ENAMETOOLONG), when it is not UTF-8 or does not fit.
bool WideName(const char* name, wchar_t* wide, int room);

// The UTF-16 name `wide` in UTF-8, in `name` of `room` bytes. False, with errno set, when it
// holds a lone surrogate or does not fit.
bool NameFromWide(const wchar_t* wide, char* name, int room);

// NameFromCodePage and NameInCodePage, between UTF-8 names and the code page.
#include "common/code_page_names.h"
