// A file written whole or not at all, and afterwards still the file the user had. The new
// content goes to a new file first, named after the target ("notes.txt.kestrova-XXXXXX")
// and made with an exclusive create beside it; only once every byte of it is on the disk is
// the old content touched. Then the new file takes the old one's place in one step where
// that keeps everything the old file was (its owner, group, mode, links and attributes), and
// otherwise the old file is overwritten in place from the new one, which is removed after.
// A device, a FIFO or a stream is never replaced: it is written into, as a shell's
// redirection would. One half for POSIX systems and one for Windows.
//
// Every failure leaves the system's reason in errno (0 when there is none to give).
#pragma once

#include <cstdio>

// Room for any path the system can name, a symbolic link's target included.
constexpr int replacementPathSize = 4096;

enum class ReplacementKind {
    Rename,       // the new file takes the old one's place, or there was no old file
    CopyInPlace,  // the old file is overwritten from the complete new file
    Direct,       // not a regular file: the content is written straight into it
};

struct FileReplacement {
    std::FILE* stream;                    // where the new content is written
    ReplacementKind kind;                 // how it reaches the file
    char newPath[replacementPathSize];    // the new file; empty for Direct
    char finalPath[replacementPathSize];  // the file whose content is replaced
    bool newFileKept;  // a failed commit left the only whole copy of the content in newPath
};

// Checks that `path` may be written (an existing file must open for writing), chooses how
// and opens the stream with `mode`. Returns 0 when it cannot be written; nothing is left
// behind then.
int BeginFileReplacement(FileReplacement& replacement, const char* path, const char* mode);

// Puts the complete content in place of the old one. Returns 0 when the close or the
// replacement fails: the old file is then as it was and the new file removed, except where
// the old content was already being overwritten; newFileKept then says that newPath holds
// the whole new content and is kept.
int CommitFileReplacement(FileReplacement& replacement);

// Closes and removes the new file; the old one stays.
void AbandonFileReplacement(FileReplacement& replacement);

// Removes the new file of the replacement under way, if there is one. Safe in a signal
// handler, so that an interrupted program leaves nothing behind.
void RemoveUnfinishedReplacement();
