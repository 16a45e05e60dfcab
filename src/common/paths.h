// Paths beside the program. Every file the program remembers is a directory that ends with
// the path separator plus a bare name; these two operations split a path that way and give
// the directory of the executable, where the program keeps its own files.
#pragma once

#include "common/buffer_sizes.h"

// The first character of the name part of `path`: just after the last separator that is not
// the path's final character, or the start of `path` when there is none. Writing a NUL there
// leaves the directory with its trailing separator. The result always lies inside `path`.
char* SplitPathName(char* path);

// Fills `buffer` (at least 260 bytes, cleared by the caller) with the directory of the running
// executable, ending with the separator, so that a file name can simply be appended.
void ModuleDirectory(char* buffer);

// The path of one of the program's own files, `fileName` in the executable's directory.
void PathBesideProgram(char (&path)[composeBufferSize], const char* fileName);

// A remembered file's full path: its directory followed by its name. The buffer holds both
// whole, so nothing is ever cut.
void JoinPath(char (&path)[joinedPathSize], const char* directory, const char* name);
