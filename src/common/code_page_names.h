// File names and the system's code page, for the one place that still keeps names in it: the
// configuration file, whose earlier versions wrote every name in the code page. Inside the
// programs a name is UTF-8 on Windows (file_names_win32.h), where file_names_win32.cpp
// supplies these; the tests on other systems supply a code page of their own.
#pragma once

// The text `text` of the code page, as a name in `name` of `room` bytes. False when it does
// not fit.
bool NameFromCodePage(const char* text, char* name, int room);

// The name `name` in the code page, in `text` of `room` bytes, only where every character of
// it has its own form there and the text converts back to the same name. False otherwise: no
// character is replaced by a look-alike.
bool NameInCodePage(const char* name, char* text, int room);
