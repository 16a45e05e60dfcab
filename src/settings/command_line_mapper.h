// The mapper named on the command line. The shell's file association passes the path in
// double quotes; a path typed without them is taken whole.
#pragma once

// Makes the path in `argument` the mapper: the text up to the next double quote when the
// argument starts with one, else the whole argument without trailing blanks and tabs.
// Returns false, changing nothing, when the path does not fit the settings' buffers.
bool TakeMapperFromArgument(const char* argument);
