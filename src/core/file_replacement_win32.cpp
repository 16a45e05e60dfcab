// Replacing a file on Windows: a new file made with GetTempFileNameA beside the old one,
// flushed to the disk, then put in its place with ReplaceFileA, which keeps the old file's
// attributes, or with MoveFileExA where there is no old file to replace.
#include <windows.h>

#include <io.h>

#include <cstdio>

#include "fault_points.h"
#include "file_replacement.h"
#include "file_stream.h"
#include "paths.h"

namespace {

// The new file of the replacement under way, for an interrupted program to remove.
char unfinishedPath[replacementPathSize];

}  // namespace

int BeginFileReplacement(FileReplacement& replacement, const char* path, const char* mode) {
    replacement.stream = nullptr;
    replacement.kind = ReplacementKind::Rename;
    replacement.newFileKept = false;
    unfinishedPath[0] = '\0';
    int length = std::snprintf(replacement.finalPath, sizeof replacement.finalPath, "%s", path);
    if (length < 0 || length >= replacementPathSize) return 0;

    char directory[replacementPathSize];
    std::snprintf(directory, sizeof directory, "%s", path);
    *SplitPathName(directory) = '\0';
    if (GetTempFileNameA(directory[0] != '\0' ? directory : ".", "kst", 0, replacement.newPath) ==
        0) {
        return 0;
    }
    replacement.stream = std::fopen(replacement.newPath, mode);
    if (replacement.stream == nullptr) {
        DeleteFileA(replacement.newPath);
        return 0;
    }
    std::snprintf(unfinishedPath, sizeof unfinishedPath, "%s", replacement.newPath);
    return 1;
}

int CommitFileReplacement(FileReplacement& replacement) {
    std::FILE* stream = replacement.stream;
    replacement.stream = nullptr;
    bool onDisk = std::fflush(stream) == 0 && _commit(_fileno(stream)) == 0;
    if (CloseStream(stream) != 0 || !onDisk) {
        DeleteFileA(replacement.newPath);
        return 0;
    }
    bool hadOldFile = GetFileAttributesA(replacement.finalPath) != INVALID_FILE_ATTRIBUTES;
    if (FaultAt(FaultPoint::FileReplace)) {
        DeleteFileA(replacement.newPath);
        return 0;
    }
    if (ReplaceFileA(replacement.finalPath, replacement.newPath, nullptr,
                     REPLACEFILE_IGNORE_MERGE_ERRORS, nullptr, nullptr) ||
        MoveFileExA(replacement.newPath, replacement.finalPath, MOVEFILE_REPLACE_EXISTING)) {
        return 1;
    }
    // ReplaceFileA can fail after it has moved the old file away; the new file is then the
    // only copy of the content left and is kept.
    bool oldFileGone =
        hadOldFile && GetFileAttributesA(replacement.finalPath) == INVALID_FILE_ATTRIBUTES;
    replacement.newFileKept = oldFileGone;
    if (!oldFileGone) DeleteFileA(replacement.newPath);
    return 0;
}

void AbandonFileReplacement(FileReplacement& replacement) {
    if (replacement.stream != nullptr) CloseStream(replacement.stream);
    replacement.stream = nullptr;
    DeleteFileA(replacement.newPath);
}

void RemoveUnfinishedReplacement() {
    if (unfinishedPath[0] != '\0') DeleteFileA(unfinishedPath);
}
