// The mapper named on the command line. The shell's file association passes the path in
// double quotes; a path typed without them is taken whole. The command line is UTF-8 here, as
// every name inside the program.
#pragma once

// What follows the program's own name on the command line `commandLine`, as the system's
// start-up passes it to WinMain: blanks and tabs at the start are skipped; then the name,
// which runs to and includes the next double quote when it begins with one, and otherwise to
// the next blank or tab; then the blanks and tabs after it. The rest is kept as it stands.
const char* ArgumentAfterProgramName(const char* commandLine);

// Makes the path in `argument` the mapper: the text up to the next double quote when the
// argument starts with one, else the whole argument without trailing blanks and tabs.
// Returns false, changing nothing, when the path does not fit the settings' buffers.
bool TakeMapperFromArgument(const char* argument);
