// A file written whole or not at all, and afterwards still the file the user had. The new
// content goes to a new file first, named after the target ("notes.txt.kestrova-XXXXXX")
// and made with an exclusive create beside it; only once every byte of it is on the disk is
// the old content touched. Then the new file takes the old one's place in one step where
// that keeps everything the old file was (its owner, group, mode, links and attributes), and
// otherwise the old file is overwritten in place from the new one, which is removed after.
// What a file is decides how it is written, never where it lies: a regular file is replaced
// so wherever it is, and a device, a FIFO or a terminal is written into, as a shell's
// redirection would. A file about to be rewritten can first be copied to a backup with the
// same care. One half for POSIX systems and one for Windows.
//
// A file that is read and then rewritten (the window's target, kestrova-cli's -i) is a
// HeldFile: opened once, by the system following any links, and from then on reached only
// through what was opened. Its folder is found from the open file and held too, so that the
// new file, the backup and the rename all happen where the file really is, and the name is
// never looked up again but to check, just before the commit, that it still leads to the
// same file and that the file has not changed since it was read.
//
// Every failure leaves the system's reason in errno (0 when there is none to give).
#pragma once

#include <cstdint>
#include <cstdio>

// Room for any path the system can name, a symbolic link's target included.
constexpr int replacementPathSize = 4096;

// Which file a file is, and the marks its content leaves: a change of content or of
// attributes changes `modified` or `changed`, or the size.
struct FileIdentity {
    uint64_t device;  // the device, or the volume's serial number
    uint64_t file;    // the inode, or the file index
    int64_t size;
    int64_t modified;  // the last change of content, in nanoseconds
    int64_t changed;   // the last change of content or attributes (0 where none is kept)
};

// True when the two identities are of one file, whatever its marks.
inline bool IsSameFile(const FileIdentity& a, const FileIdentity& b) {
    return a.device == b.device && a.file == b.file;
}

// True when the two are of one file that has not changed in between.
inline bool IsUnchanged(const FileIdentity& before, const FileIdentity& now) {
    return IsSameFile(before, now) && before.size == now.size && before.modified == now.modified &&
           before.changed == now.changed;
}

enum class FileKind {
    Regular,
    Folder,
    Device,  // written into; a disk, the null device
    Stream,  // a FIFO, a socket or a terminal: what is written there never comes back
};

// A file opened once for reading, and what it was then. A new one holds nothing.
struct HeldFile {
    int descriptor = -1;  // the open file, for reading (a C runtime descriptor); -1 when closed
    FileKind kind = FileKind::Regular;
    FileIdentity identity = {};           // when it was opened
    int folder = -1;                      // POSIX: its folder, held open; -1 but for a regular file
    char name[replacementPathSize] = "";  // POSIX: its name in `folder`
    // Where it is, for messages: for a regular file its folder's full path and its name (on
    // Windows, the path as given, by which it is also reached; for a file opened in a held
    // folder, the path it was found by); else the name it was opened by.
    char path[replacementPathSize] = "";
};

// Opens the file at `path` for reading, links followed by the system, and holds it and (for a
// regular file) its folder. A FIFO's open waits for its writer, as any reader's does, when
// `waitForWriter`; otherwise it is opened at once and seen for what it is, and reads as empty
// until a writer comes. Returns 1; 0 with errno set when it cannot be opened, or its folder
// cannot be found.
int OpenHeldFile(HeldFile& file, const char* path, bool waitForWriter = false);

// POSIX systems: opens the file `name` in the open folder `folder`, and holds it as
// OpenHeldFile does, without waiting for a FIFO's writer; a symbolic link there is refused
// (ELOOP) unless `followLink`. Where `name` is no link, the file's folder is held as that
// folder itself, so that nothing is looked up by a path; `path` names the file in messages.
int OpenHeldFileAt(HeldFile& file, int folder, const char* name, const char* path, bool followLink);

// Closes what OpenHeldFile opened, if anything. Safe to call twice.
void CloseHeldFile(HeldFile& file);

// A HeldFile closed on every path out of its scope.
struct ScopedHeldFile {
    HeldFile file;
    ScopedHeldFile() = default;
    ~ScopedHeldFile() { CloseHeldFile(file); }
    ScopedHeldFile(const ScopedHeldFile&) = delete;
    ScopedHeldFile& operator=(const ScopedHeldFile&) = delete;
};

// The identity of the open file `descriptor`. False with errno set when it cannot be read.
bool IdentityOf(int descriptor, FileIdentity& identity);

enum class ReplacementKind {
    Rename,       // the new file takes the old one's place, or there was no old file
    CopyInPlace,  // the old file is overwritten from the complete new file
    Direct,       // not a regular file: the content is written straight into it
};

// A replacement under way; a new one has begun nothing.
struct FileReplacement {
    std::FILE* stream = nullptr;                     // where the new content is written
    ReplacementKind kind = ReplacementKind::Rename;  // how it reaches the file
    char newPath[replacementPathSize] = "";          // the new file; empty for Direct
    char finalPath[replacementPathSize] = "";        // the file whose content is replaced
    // A failed commit left the only whole copy of the content in newPath.
    bool newFileKept = false;
    // The commit found the file changed since it was read, or its name leading to another
    // file: nothing was written, and newPath keeps the result.
    bool changedMeanwhile = false;
    // What the platform's half keeps of the file being replaced.
    HeldFile output;                         // the file written (-o, the About dialog's shortcut)
    const HeldFile* held = nullptr;          // the file read and rewritten, in place of `output`
    int writer = -1;                         // a descriptor that writes into the old file, or -1
    int newFolder = -1;                      // POSIX: the folder of the new file
    char newName[replacementPathSize] = "";  // POSIX: the new file's name there
    bool outputCreated =
        false;                // POSIX: the output's name was made for it, to be removed on failure
    bool nameIsFree = false;  // POSIX: the output's name holds no file yet
    int unfinished = -1;      // POSIX: its new file's record for RemoveUnfinishedReplacement
    int readBack = -1;        // POSIX: during a commit, the new file to overwrite the old from
};

// The most replacements that may be under way at once: those of kestrova-cli's batch.
constexpr int replacementBatchMost = 64;

// Begins writing the file at `path`, which was not read: an existing file must open for
// writing, links followed by the system; a missing one is made. Chooses how and opens the
// stream with `mode`. Returns 0 when it cannot be written; nothing is left behind then. On
// POSIX systems a regular file is refused with EMFILE while replacementBatchMost replacements
// are under way already.
int BeginFileReplacement(FileReplacement& replacement, const char* path, const char* mode);

// Begins rewriting `file`, which must stay open until the replacement is committed or
// abandoned. A regular file is replaced; a device is written into (read whole first: the
// caller's task); a folder is refused with EISDIR and a stream (FIFO, socket, terminal) with
// ESPIPE, since what is written there does not come back. Returns 0 with errno set when it
// cannot be written.
int BeginHeldFileReplacement(FileReplacement& replacement, const HeldFile& file, const char* mode);

// Asks the system to start writing to the disk what has been written to the new file so far,
// and does not wait for it: a long result then goes to the disk while the rest of it is made,
// and the commit's flush finds little left to wait for. Where the system has no such request,
// it does nothing; so it does for a Direct replacement, which is not flushed to the disk.
void StartWriteBack(FileReplacement& replacement);

// Puts the complete content in place of the old one. Just before, it checks that the name
// still leads to the file that was opened and, for a file read first, that the file has not
// changed since: otherwise nothing is written, changedMeanwhile and newFileKept are set and
// the new file keeps the result. An overwrite in place first reserves the new length, so
// that a full disk fails before the first byte changes, and holds off the signals that end
// a run (SIGINT, SIGTERM, SIGHUP) until it is done. Returns 0 when the close or the
// replacement fails: the old file is then as it was and the new file removed, except where
// the old content was already being overwritten; newFileKept then says that newPath holds
// the whole new content and is kept.
int CommitFileReplacement(FileReplacement& replacement);

// One replacement of a batch committed together, and how its commit ended.
struct BatchedCommit {
    FileReplacement* replacement;
    bool committed;  // the new content is in place
    int reason;      // otherwise, what errno would say after CommitFileReplacement
};

// Commits the `count` replacements of `batch` as CommitFileReplacement commits each, but pays
// for their flushes together: every new file is flushed to the disk before the first old file
// is checked and replaced, and each folder that new files were renamed into is flushed once,
// after the last rename. A replacement that fails leaves the others to be committed. On
// Windows, which cannot start a file's write-back without waiting for it, they are committed
// one after another.
void CommitFileReplacements(BatchedCommit* batch, int count);

// How many replacements may wait for their commit at once: at most replacementBatchMost, and
// on POSIX systems few enough that the descriptors each holds stay well within the process's
// limit; 1 on Windows.
int ReplacementBatchLimit();

// Closes and removes the new file; the old one stays.
void AbandonFileReplacement(FileReplacement& replacement);

// Copies the held file `original` to its name with `suffix` added ("notes.txt~") in its own
// folder, before it is rewritten, so that its old content stays. The copy is written whole or
// not at all: it goes to a new file beside the backup name, named and made as a replacement's
// new file is ("notes.txt~.kestrova-XXXXXX"), from the open original, and only once it is
// flushed to the disk and closed does it take the backup name, in one step. An earlier file
// there is replaced, and so is a symbolic link: as a name, never followed, so that a link
// planted there cannot send the copy elsewhere. Refused are an original that is not a
// regular file (EISDIR for a folder, else EINVAL) and a backup name that the rename would
// take from what it names: a folder (EISDIR), a device, a FIFO or another name of the
// original itself (EINVAL).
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
// read-only file. A read-only file at the backup name was therefore made so by its user, and
// is refused (EACCES). The copy's security descriptor is the one its folder gives new files:
// beside the original, what the original inherited too, though not a descriptor set on the
// original itself.
//
// Each block of the copy is a file write of fault_points.h, so that a full disk can be played
// on it; a run that backs a file up before rewriting it reaches them before the rewrite's.
// Until the copy has its name, RemoveUnfinishedReplacement removes it. Returns 1 when the
// copy is whole on the disk; 2, writing nothing, when the backup name holds `spared` (the
// mapper), which it must not replace; 0 with the reason in errno, leaving any earlier file
// at the backup name as it was and no new file behind.
int KeepBackupCopy(const HeldFile& original, const char* suffix, const FileIdentity* spared);

// Makes a scratch file: one without a name in the system's temporary folder (TMPDIR or /tmp;
// on Windows the folder GetTempPathW names), open for writing and reading in binary mode, that
// is gone once it is closed or the program ends however it ends, so that nothing is left
// behind. kestrova-cli keeps a result there that must not reach standard output before it has
// been checked. The caller closes it with fclose. Returns null with errno set when none
// can be made.
std::FILE* OpenScratchFile();

// Removes the new files of the replacements under way and that of a backup copy being made, if
// there are any. Safe in a signal handler, so that an interrupted program leaves nothing
// behind.
void RemoveUnfinishedReplacement();
