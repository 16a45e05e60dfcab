// A file written whole or not at all, and afterwards still the file the user had. The new
// content goes to a new file first, named after the target ("notes.txt.kestrova-XXXXXX")
// and made with an exclusive create beside it; only once every byte of it is on the disk is
// the old content touched. Then the new file takes the old one's place in one step where
// that keeps everything the old file was (its owner, group, mode, links and attributes), and
// otherwise the old file is overwritten in place from the new one, which is removed after.
// A device, a FIFO or a stream is never replaced: it is written into, as a shell's
// redirection would. A file about to be rewritten can first be copied to a backup with the
// same care. One half for POSIX systems and one for Windows.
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

// Asks the system to start writing to the disk what has been written to the new file so far,
// and does not wait for it: a long result then goes to the disk while the rest of it is made,
// and the commit's flush finds little left to wait for. Where the system has no such request,
// it does nothing; so it does for a Direct replacement, which is not flushed to the disk.
void StartWriteBack(FileReplacement& replacement);

// Puts the complete content in place of the old one. Returns 0 when the close or the
// replacement fails: the old file is then as it was and the new file removed, except where
// the old content was already being overwritten; newFileKept then says that newPath holds
// the whole new content and is kept.
int CommitFileReplacement(FileReplacement& replacement);

// Closes and removes the new file; the old one stays.
void AbandonFileReplacement(FileReplacement& replacement);

// Copies the file at `path` to `backupPath` before `path` is rewritten, so that its old
// content stays. The copy is written whole or not at all: it goes to a new file beside
// `backupPath`, named and made as a replacement's new file is ("notes.txt~.kestrova-XXXXXX"),
// from one open of the original, and only once it is flushed to the disk and closed does it
// take the name `backupPath`, in one step. An earlier file there is replaced, and so is a
// symbolic link: as a name, never followed, so that a link planted there cannot send the copy
// elsewhere. Refused are an original that is not a regular file (EISDIR for a folder, else
// EINVAL) and a backup name that the rename would take from what it names: a folder (EISDIR),
// a device, a FIFO or another name of the original itself (EINVAL).
//
// The copy is the original's own as far as it may be. On POSIX systems it has the original's
// owner and group; where the owner cannot be given it still has the group, and where the
// group cannot be given either, the group's permission bits are the others' bits, so that no
// one may read the backup who could not read the file. It has the original's permission
// bits and extended attributes (and so its ACLs) where they can be set, but no set-user-ID,
// set-group-ID or sticky bit and no file capabilities: a backup is never to be run with
// anyone's rights. It has the original's access and modification times, so that it shows when
// its content was last changed. An earlier backup is replaced whatever its mode, as any rename
// does: the folder, not the file, says who may.
//
// On Windows the copy has the original's hidden, system and not-indexed attributes and its
// times of last access and last write; it is marked for archiving, as any new file is, and
// never read-only: a read-only backup would stop the next one, since MoveFileExW replaces no
// read-only file. A read-only file at `backupPath` was therefore made so by its user, and is
// refused (EACCES). The copy's security descriptor is the one its folder gives new files:
// beside the original, what the original inherited too, though not a descriptor set on the
// original itself.
//
// Each block of the copy is a file write of fault_points.h, so that a full disk can be played
// on it; a run that backs a file up before rewriting it reaches them before the rewrite's.
// Until the copy has its name, RemoveUnfinishedReplacement removes it. Returns 1 when the
// copy is whole on the disk; 0 with the reason in errno, leaving any earlier file at
// `backupPath` as it was and no new file behind.
int KeepBackupCopy(const char* path, const char* backupPath);

// Removes the new file of the replacement under way and that of a backup copy being made, if
// there are any. Safe in a signal handler, so that an interrupted program leaves nothing
// behind.
void RemoveUnfinishedReplacement();
