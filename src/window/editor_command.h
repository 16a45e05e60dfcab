// The command that opens the mapper in a program of the user's choice: the program is
// editorDir followed by editorName, and its parameters come from a template, where the first
// "%m" stands for the mapper's path and "%%" for one percent sign. The template is
// commandLineTemplate; on Windows, where it is a text of the code page and the names are UTF-8,
// it is converted to UTF-8 first, so that the whole command is UTF-8.
#pragma once

#include <cstddef>

#include "common/buffer_sizes.h"

// Writes the text of the template `commandLine` before its first "%m" into `output`, which
// has room for the whole template, with the percent signs folded: "%%" gives one, a lone
// percent sign and the character after it (all of its bytes, in UTF-8) are dropped. Returns
// the position just after that "%m", or the template's start when it has none.
const char* SplitTemplate(const char* commandLine, char* output);

// The parameter text from the template `commandLine`, in `parameters` of `room` bytes: the
// folded text before the first "%m", the mapper's path, and the rest of the template as it
// stands; or the folded template alone when it has no "%m". A path with a blank or one of
// & | < > ^ ( ) % ! is put in quotation marks, unless the folded text before it has left
// quotes open. False when the template or the whole does not fit, or when the path holds a
// quotation mark, so that no cut or broken command is ever started.
bool ComposeEditorParameters(const char* commandLine, char* parameters, size_t room);

// The editor program's path, in `program` of `room` bytes; false when it does not fit.
bool ComposeEditorProgram(char* program, size_t room);
