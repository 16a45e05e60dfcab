// The Forward and Reverse command: reads the mapper and the target (the target file, or the
// clipboard's text in clipboard mode), transforms, writes the result back when at least one
// exchange was made, and reports the outcome in the status bar. Every failure is shown in one
// error box, after which the status bar shows the direction's failure line.
#pragma once

#include "engine/rule_options.h"

// Runs one transformation of the current target with the current mapper in `direction`, the
// number of a Direction: the mapper is read in the format that its extension names, with the
// matching options that its first line names.
void TransformTarget(int direction);
