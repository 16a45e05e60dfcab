// The command that opens the mapper in a program of the user's choice: the program is
// editorDir followed by editorName, and its parameters come from commandLineTemplate, where
// the first "%m" stands for the mapper's path and "%%" for one percent sign.
#pragma once

#include "buffer_sizes.h"

// Writes the template's text before its first "%m" into `output`, with the percent signs
// folded: "%%" gives one, a lone percent sign and the character after it are dropped.
// Returns the position just after that "%m", or the template's start when it has none.
const char* SplitTemplate(char* output);

// The parameter text: the folded text before the first "%m", the mapper's path, and the rest
// of the template as it stands; or the folded template alone when it has no "%m". A path with
// a blank or one of & | < > ^ ( ) % ! is put in quotation marks, unless the folded text before
// it has left quotes open. False when the whole does not fit, or when the path holds a
// quotation mark, so that no cut or broken command is ever started.
bool ComposeEditorParameters(char (&parameters)[composeBufferSize]);

// The editor program's path; false when it does not fit.
bool ComposeEditorProgram(char (&program)[composeBufferSize]);
