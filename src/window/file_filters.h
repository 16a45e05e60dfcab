// The file-type lists of the three file choosers, from the string table: two pairs of a
// description and a pattern, each text ended by a NUL, and one more NUL after the last.
#pragma once

#include "common/buffer_sizes.h"

// A list's texts: a description and a pattern for its own kind of file, then for all files.
// They are strings with consecutive ids, from the description's on (res/strings.inc).
constexpr int filterTextCount = 4;

// Room for the texts at a string resource's full length, their NULs and the closing NUL.
constexpr int filterBufferSize = filterTextCount * textLimit + 1;

using FilterBuilder = void (*)(char (&filter)[filterBufferSize]);

void BuildMapperFilter(char (&filter)[filterBufferSize]);
void BuildTargetFilter(char (&filter)[filterBufferSize]);
void BuildEditorFilter(char (&filter)[filterBufferSize]);
