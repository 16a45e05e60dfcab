// kestrova-cli's arguments on Windows. The C runtime gives main() its arguments in the code
// page, where a letter that the code page lacks becomes a look-alike ("Łódź.txt" is
// "Lódz.txt", another file) or a "?"; so they are read from the wide command line instead,
// split by the system's rules, and kept in UTF-8, as every name inside the program is
// (file_names_win32.h).
#pragma once

// Sets `argc` and `argv` to the program's arguments in UTF-8, in a block that lasts as long as
// the program. False, with errno set, when the heap refuses (ENOMEM) or an argument holds a
// lone surrogate, which no UTF-8 name can (EILSEQ).
bool ReadWideArguments(int& argc, char**& argv);
