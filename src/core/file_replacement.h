// A file written whole or not at all. The new content goes to a new file in the same
// directory, which takes the old file's place only once every byte of it has been written and
// closed; until then the old file stays exactly as it was. One half for POSIX systems and one
// for Windows.
#pragma once

#include <cstdio>

// Room for any path the system can name, a symbolic link's target included.
constexpr int replacementPathSize = 4096;

struct FileReplacement {
    std::FILE* stream;                    // the new file, open for writing
    char newPath[replacementPathSize];    // where the new file is
    char finalPath[replacementPathSize];  // the file it replaces
};

// Creates the new file beside `path` and opens it with `mode`. Returns 0 when it cannot be
// created; nothing is left behind then.
int BeginFileReplacement(FileReplacement& replacement, const char* path, const char* mode);

// Closes the new file and puts it in place of the old one. Returns 0, having removed the new
// file, when the close or the replacement fails.
int CommitFileReplacement(FileReplacement& replacement);

// Closes and removes the new file; the old one stays.
void AbandonFileReplacement(FileReplacement& replacement);
