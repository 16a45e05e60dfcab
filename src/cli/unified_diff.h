// The unified diff of a target to its result, in diff -u's format, for kestrova-cli --diff:
// "--- NAME" and "+++ NAME", then hunks of the changed lines with three lines of context
// around them, as patch -p0 and git apply -p0 take it. The two files are walked line by line
// in step; where a line differs, the walk looks ahead a window of lines on each side for the
// nearest place where both hold the same lines again, and where the window holds none, the
// whole window is taken as changed: rules change lines in place, so the hunks are small, and
// they are always correct, if not always the smallest possible. Memory stays bounded by the
// window whatever the files' sizes and lines.
#pragma once

#include <cstdio>

enum class DiffEnd { Written, ReadFailed, WriteFailed, OutOfMemory };

// Writes to `out` the diff from the file open as `before` to the one open as `after`, each read
// from its first byte, both named `name`; nothing when their lines are the same. Each hunk is
// made in the scratch file `hunk` before it is written, since its header, which comes first,
// counts its lines. ReadFailed and WriteFailed leave the reason in errno.
DiffEnd WriteUnifiedDiff(int before, int after, const char* name, std::FILE* out, std::FILE* hunk);

// Writes diff's line for two files of which one holds a NUL, and so is not text. False, with
// the reason in errno, when `out` refuses it.
bool WriteBinaryDiff(const char* name, std::FILE* out);
