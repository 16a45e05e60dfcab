// kestrova-cli's transformation: the mapper read once, then each target in turn, its result
// going to standard output, back into the target file (-i) or to the output file (-o).
#pragma once

#include "cli/command_line.h"

// Transforms every target of `line` (target_sequence.h). A target that fails is reported and
// the others are still done. Returns the exit status: exitFailure when anything failed.
int TransformTargets(const CommandLine& line);
