// Replacing a file on POSIX systems. The name is followed link by link, so that a link stays
// a link and a path that leads into /dev or /proc is seen as such before the link there
// (/dev/stdout, /proc/self/fd/1) hands it on to whatever the descriptor is. An existing file
// is renamed over only when the new file can be made to match it: one link, the same owner,
// group and mode, and the same extended attributes (which hold its ACLs); otherwise it is
// overwritten in place, as editors that keep a file's identity do. A backup copy is always a
// new file, renamed onto its name, and given as much of the original's identity as it may have.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#ifdef __linux__
#include <sys/xattr.h>
#endif

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

#include "fault_points.h"
#include "file_replacement.h"
#include "file_stream.h"
#include "paths.h"

namespace {

// A new file not yet in its place, for a signal handler to remove; `recorded` is set only
// while `path` holds its whole name.
struct UnfinishedFile {
    char path[replacementPathSize];
    volatile std::sig_atomic_t recorded;
};

// The replacement's new file is forgotten before the old content is touched: from then on it
// may be the only whole copy. A backup's is forgotten once it has its name; until then the
// original holds its content.
UnfinishedFile unfinishedReplacement;
UnfinishedFile unfinishedBackup;

void Record(UnfinishedFile& file, const char* path) {
    std::memcpy(file.path, path, replacementPathSize);
    // The handler runs in this thread: the path must be whole before the flag says so.
    std::atomic_signal_fence(std::memory_order_seq_cst);
    file.recorded = 1;
}

// Forgets the new file `path` and removes it, keeping errno's reason for the failure.
void RemoveNewFile(UnfinishedFile& file, const char* path) {
    file.recorded = 0;
    int reason = errno;
    unlink(path);
    errno = reason;
}

// The most links followed from one name, as the system itself allows.
constexpr int linkLimit = 40;

// The part of a new file's name after the target's: ".kestrova-" and mkstemp's six letters.
constexpr char newFileSuffix[] = ".kestrova-XXXXXX";
constexpr size_t nameLimit = 255;

// Fails with `reason` in errno, for the callers' one-line returns.
int Fail(int reason) {
    errno = reason;
    return 0;
}

bool StartsWith(const char* path, const char* prefix) {
    return std::strncmp(path, prefix, std::strlen(prefix)) == 0;
}

// The devices and kernel files whose names lead elsewhere or that must not be replaced.
bool IsSpecialPlace(const char* path) {
    return StartsWith(path, "/dev/") || StartsWith(path, "/proc/");
}

// A name that stands for a descriptor of this process: a shell's redirection writes into the
// descriptor itself, at its own offset and with its own append flag, and so does Kestrova.
// Returns the descriptor, or -1.
int DescriptorNamed(const char* path) {
    if (std::strcmp(path, "/dev/stdin") == 0) return 0;
    if (std::strcmp(path, "/dev/stdout") == 0) return 1;
    if (std::strcmp(path, "/dev/stderr") == 0) return 2;
    char ownFolder[64];
    std::snprintf(ownFolder, sizeof ownFolder, "/proc/%ld/fd/", static_cast<long>(getpid()));
    for (const char* prefix : {"/dev/fd/", "/proc/self/fd/", static_cast<const char*>(ownFolder)}) {
        if (!StartsWith(path, prefix)) continue;
        const char* number = path + std::strlen(prefix);
        char* end = nullptr;
        long descriptor = std::strtol(number, &end, 10);
        if (end != number && *end == '\0' && descriptor >= 0 && descriptor <= INT32_MAX) {
            return static_cast<int>(descriptor);
        }
    }
    return -1;
}

// Writes `directory` "/" `name` into `out`. False when it does not fit.
bool Compose(char* out, const char* directory, const char* name) {
    const char* separator =
        directory[0] != '\0' && directory[std::strlen(directory) - 1] == '/' ? "" : "/";
    int length = std::snprintf(out, replacementPathSize, "%s%s%s", directory, separator, name);
    return length >= 0 && length < replacementPathSize;
}

// Splits `path` into its folder ("." for none) and its last name.
void SplitFolder(const char* path, char (&folder)[replacementPathSize],
                 char (&name)[replacementPathSize]) {
    std::memcpy(folder, path, replacementPathSize);
    char* nameStart = SplitPathName(folder);
    std::memcpy(name, nameStart, std::strlen(nameStart) + 1);
    if (nameStart == folder) {
        std::memcpy(folder, ".", 2);
    } else {
        *nameStart = '\0';
    }
}

// What a name leads to once every link on its way is followed.
struct Destination {
    int descriptor;                  // the descriptor the name stands for, or -1
    char path[replacementPathSize];  // the last name, with its folder's links resolved
    bool exists;
    struct stat status;  // of the file there, when it exists
};

// Follows `path` to the file it names. Returns 0 with errno set when a folder on the way
// cannot be reached or the links go round.
int Follow(const char* path, Destination& destination) {
    char current[replacementPathSize];
    if (std::snprintf(current, sizeof current, "%s", path) >= replacementPathSize) {
        return Fail(ENAMETOOLONG);
    }
    for (int step = 0; step <= linkLimit; ++step) {
        // Looked at before the folder is resolved: /dev/fd and /proc/self are links too.
        destination.descriptor = DescriptorNamed(current);
        if (destination.descriptor >= 0) {
            std::memcpy(destination.path, current, sizeof current);
            destination.exists = true;
            return 1;
        }
        char folder[replacementPathSize];
        char name[replacementPathSize];
        SplitFolder(current, folder, name);
        char* realFolder = realpath(folder, nullptr);
        if (realFolder == nullptr) return 0;
        bool fits = Compose(destination.path, realFolder, name);
        std::free(realFolder);
        if (!fits) return Fail(ENAMETOOLONG);

        if (IsSpecialPlace(destination.path)) {
            destination.exists = stat(destination.path, &destination.status) == 0;
            return 1;
        }
        if (lstat(destination.path, &destination.status) != 0) {
            if (errno != ENOENT) return 0;
            destination.exists = false;
            return 1;
        }
        destination.exists = true;
        if (!S_ISLNK(destination.status.st_mode)) return 1;

        char target[replacementPathSize];
        ssize_t length = readlink(destination.path, target, sizeof target - 1);
        if (length < 0) return 0;
        target[length] = '\0';
        // A relative link is read from the folder that holds it.
        SplitFolder(destination.path, folder, name);
        if (target[0] == '/') {
            std::memcpy(current, target, static_cast<size_t>(length) + 1);
        } else if (!Compose(current, folder, target)) {
            return Fail(ENAMETOOLONG);
        }
    }
    return Fail(ELOOP);
}

// Opens a device, a FIFO or a descriptor for the result, as `>` would.
int BeginDirect(FileReplacement& replacement, const Destination& destination, const char* mode) {
    int descriptor = destination.descriptor >= 0
                         ? dup(destination.descriptor)
                         : open(destination.path, O_WRONLY | O_CREAT | O_TRUNC | O_NOCTTY, 0666);
    if (descriptor < 0) return 0;
    replacement.stream = fdopen(descriptor, mode);
    if (replacement.stream == nullptr) {
        int reason = errno;
        close(descriptor);
        return Fail(reason);
    }
    replacement.kind = ReplacementKind::Direct;
    replacement.newPath[0] = '\0';
    return 1;
}

// Makes the new file "<name>.kestrova-XXXXXX" in `folder`, the name cut where it would make
// the file's name too long. Returns its descriptor, or -1 with errno set.
int MakeNewFile(char* newPath, const char* folder, const char* name) {
    char newName[nameLimit + 1];
    int kept = static_cast<int>(nameLimit - (sizeof newFileSuffix - 1));
    std::snprintf(newName, sizeof newName, "%.*s%s", kept, name, newFileSuffix);
    if (!Compose(newPath, folder, newName)) {
        errno = ENAMETOOLONG;
        return -1;
    }
    return mkstemp(newPath);
}

// The folder for a new file that cannot be made beside the old one.
const char* TemporaryFolder() {
    const char* folder = std::getenv("TMPDIR");
    return folder != nullptr && folder[0] == '/' ? folder : "/tmp";
}

// The attribute that gives a program file its capabilities: rights to run with, as the
// set-user-ID bit gives.
[[maybe_unused]] constexpr char capabilitiesAttribute[] = "security.capability";

// Gives the file `to` every extended attribute of the open file `from` that it can take, its
// capabilities only `withCapabilities`. False where one could not be read or set; the others
// are copied still.
bool CopyAttributes([[maybe_unused]] int from, [[maybe_unused]] int to,
                    [[maybe_unused]] bool withCapabilities) {
#ifdef __linux__
    ssize_t listLength = flistxattr(from, nullptr, 0);
    if (listLength < 0) return errno == ENOTSUP;
    if (listLength == 0) return true;
    char* names = static_cast<char*>(std::malloc(static_cast<size_t>(listLength)));
    if (names == nullptr || flistxattr(from, names, listLength) != listLength) {
        std::free(names);
        return false;
    }
    bool copied = true;
    for (const char* name = names; name < names + listLength; name += std::strlen(name) + 1) {
        if (!withCapabilities && std::strcmp(name, capabilitiesAttribute) == 0) continue;
        ssize_t valueLength = fgetxattr(from, name, nullptr, 0);
        void* value =
            valueLength >= 0 ? std::malloc(static_cast<size_t>(valueLength) + 1) : nullptr;
        if (value == nullptr || fgetxattr(from, name, value, valueLength) != valueLength ||
            fsetxattr(to, name, value, static_cast<size_t>(valueLength), 0) != 0) {
            copied = false;
        }
        std::free(value);
    }
    std::free(names);
    return copied;
#else
    return true;
#endif
}

// Makes the new file `descriptor` the equal of the old file, open as `oldDescriptor`, so that
// renaming it over the old one loses nothing. False where it cannot be.
bool MatchOldFile(int descriptor, int oldDescriptor, const struct stat& old) {
    if (old.st_nlink > 1) return false;
    struct stat made;
    if (fstat(descriptor, &made) != 0) return false;
    if ((made.st_uid != old.st_uid || made.st_gid != old.st_gid) &&
        fchown(descriptor, old.st_uid, old.st_gid) != 0) {
        return false;
    }
    // The mode comes last: a change of owner clears the set-user-ID and set-group-ID bits, and
    // the system may refuse them silently, which the check afterwards sees.
    mode_t mode = old.st_mode & 07777;
    return CopyAttributes(oldDescriptor, descriptor, true) && fchmod(descriptor, mode) == 0 &&
           fstat(descriptor, &made) == 0 && (made.st_mode & 07777) == mode;
}

mode_t NewFilePermissions() {
    mode_t mask = umask(0);
    umask(mask);
    return 0666 & ~mask;
}

// Copies every byte of the regular file `from` over the content of `to`, whose size then
// follows; flushing it is the caller's. Returns false with errno set; `to` may then be half
// overwritten.
bool CopyContent(int from, int to) {
    char block[64 * 1024];
    off_t copied = 0;
    for (;;) {
        ssize_t count = pread(from, block, sizeof block, copied);
        if (count < 0) return false;
        if (count == 0) break;
        // The copy's writes are the file's writes too, so that a full disk can be played.
        if (FaultAt(FaultPoint::StreamWrite)) {
            errno = ENOSPC;
            return false;
        }
        for (ssize_t done = 0; done < count;) {
            ssize_t written = pwrite(to, block + done, static_cast<size_t>(count - done), copied);
            if (written < 0) return false;
            done += written;
            copied += written;
        }
    }
    return ftruncate(to, copied) == 0;
}

// After a rename the folder holds the new name; its own flush makes that last.
void FlushFolderOf(const char* path) {
    char folder[replacementPathSize];
    char name[replacementPathSize];
    SplitFolder(path, folder, name);
    int descriptor = open(folder, O_RDONLY | O_DIRECTORY);
    if (descriptor < 0) return;
    fsync(descriptor);
    close(descriptor);
}

void Forget(FileReplacement& replacement) {
    RemoveNewFile(unfinishedReplacement, replacement.newPath);
}

// A rename onto `backupPath` would lose what is there when it is a folder, a device or a FIFO
// (which the user meant to be written into), or another name of the original itself, which
// would then be that name no more. A symbolic link there is a name like any other.
int CheckBackupName(const char* backupPath, const struct stat& original) {
    struct stat there;
    if (lstat(backupPath, &there) != 0) return errno == ENOENT;
    if (S_ISDIR(there.st_mode)) return Fail(EISDIR);
    if (there.st_dev == original.st_dev && there.st_ino == original.st_ino) return Fail(EINVAL);
    return S_ISREG(there.st_mode) || S_ISLNK(there.st_mode) ? 1 : Fail(EINVAL);
}

// Gives the backup `descriptor` what it can take of the identity of the original, open as
// `original`, as file_replacement.h says. None of it is needed for the copy to be whole.
void GiveIdentity(int descriptor, int original, const struct stat& old) {
    bool groupGiven = fchown(descriptor, old.st_uid, old.st_gid) == 0 ||
                      fchown(descriptor, static_cast<uid_t>(-1), old.st_gid) == 0;
    mode_t mode = old.st_mode & 0777;
    // Left in a group of the user's, the backup lets that group do only what everyone may.
    if (!groupGiven) mode = (mode & 0707) | ((mode & 07) << 3);
    CopyAttributes(original, descriptor, false);
    // The mode comes after the attributes, whose ACL would set it otherwise.
    fchmod(descriptor, mode);
    const struct timespec times[] = {old.st_atim, old.st_mtim};
    futimens(descriptor, times);
}

// KeepBackupCopy, once the original is open as `original`.
int WriteBackup(int original, const char* backupPath) {
    struct stat old;
    if (fstat(original, &old) != 0) return 0;
    if (!S_ISREG(old.st_mode)) return Fail(S_ISDIR(old.st_mode) ? EISDIR : EINVAL);
    char backup[replacementPathSize];
    if (std::snprintf(backup, sizeof backup, "%s", backupPath) >= replacementPathSize) {
        return Fail(ENAMETOOLONG);
    }
    if (!CheckBackupName(backup, old)) return 0;

    char folder[replacementPathSize];
    char name[replacementPathSize];
    SplitFolder(backup, folder, name);
    char newPath[replacementPathSize];
    int descriptor = MakeNewFile(newPath, folder, name);
    if (descriptor < 0) return 0;
    Record(unfinishedBackup, newPath);

    bool onDisk = CopyContent(original, descriptor);
    if (onDisk) GiveIdentity(descriptor, original, old);
    onDisk = onDisk && fsync(descriptor) == 0;
    int reason = errno;
    if (close(descriptor) != 0 && onDisk) {
        onDisk = false;
        reason = errno;
    }
    errno = reason;
    // rename takes the name as it is: a link there is replaced, not followed.
    if (!onDisk || std::rename(newPath, backup) != 0) {
        RemoveNewFile(unfinishedBackup, newPath);
        return 0;
    }
    unfinishedBackup.recorded = 0;
    FlushFolderOf(backup);
    return 1;
}

}  // namespace

int BeginFileReplacement(FileReplacement& replacement, const char* path, const char* mode) {
    replacement.stream = nullptr;
    replacement.newFileKept = false;
    replacement.newPath[0] = '\0';
    Destination destination;
    if (!Follow(path, destination)) return 0;
    std::memcpy(replacement.finalPath, destination.path, replacementPathSize);

    if (destination.descriptor < 0 && destination.exists && S_ISDIR(destination.status.st_mode)) {
        return Fail(EISDIR);
    }
    if (destination.descriptor >= 0 || IsSpecialPlace(destination.path) ||
        (destination.exists && !S_ISREG(destination.status.st_mode))) {
        return BeginDirect(replacement, destination, mode);
    }
    // The file is rewritten only where the user could have written into it; the descriptor
    // that shows it is where the new file reads the old one's attributes.
    int old = -1;
    if (destination.exists) {
        old = open(destination.path, O_WRONLY | O_NOCTTY);
        if (old < 0) return 0;
    }

    char folder[replacementPathSize];
    char name[replacementPathSize];
    SplitFolder(destination.path, folder, name);
    int descriptor = MakeNewFile(replacement.newPath, folder, name);
    bool besideOld = descriptor >= 0;
    // A writable file in a folder that is not: the new file waits in the temporary folder.
    if (!besideOld && destination.exists && (errno == EACCES || errno == EROFS)) {
        descriptor = MakeNewFile(replacement.newPath, TemporaryFolder(), name);
    }
    if (descriptor < 0) {
        int reason = errno;
        if (old >= 0) close(old);
        return Fail(reason);
    }
    Record(unfinishedReplacement, replacement.newPath);

    if (!destination.exists) {
        replacement.kind = ReplacementKind::Rename;
        fchmod(descriptor, NewFilePermissions());
    } else {
        replacement.kind = besideOld && MatchOldFile(descriptor, old, destination.status)
                               ? ReplacementKind::Rename
                               : ReplacementKind::CopyInPlace;
        close(old);
    }
    replacement.stream = fdopen(descriptor, mode);
    if (replacement.stream == nullptr) {
        int reason = errno;
        close(descriptor);
        Forget(replacement);
        return Fail(reason);
    }
    return 1;
}

void StartWriteBack(FileReplacement& replacement) {
#ifdef SYNC_FILE_RANGE_WRITE
    if (replacement.kind != ReplacementKind::Direct) {
        sync_file_range(fileno(replacement.stream), 0, 0, SYNC_FILE_RANGE_WRITE);
    }
#else
    static_cast<void>(replacement);
#endif
}

int CommitFileReplacement(FileReplacement& replacement) {
    std::FILE* stream = replacement.stream;
    replacement.stream = nullptr;
    bool flushed = std::fflush(stream) == 0;
    if (replacement.kind == ReplacementKind::Direct) {
        int reason = errno;
        if (CloseStream(stream) != 0) return 0;
        return flushed ? 1 : Fail(reason);
    }

    bool onDisk = flushed && fsync(fileno(stream)) == 0;
    int reason = errno;
    // The in-place copy reads the new file back through a descriptor of its own.
    int readBack = replacement.kind == ReplacementKind::CopyInPlace ? dup(fileno(stream)) : -1;
    if (CloseStream(stream) != 0) {
        onDisk = false;
        reason = errno;
    }
    int target = -1;
    if (onDisk && replacement.kind == ReplacementKind::CopyInPlace) {
        target = readBack >= 0 ? open(replacement.finalPath, O_WRONLY | O_NOCTTY) : -1;
        if (target < 0) {
            onDisk = false;
            reason = errno;
        }
    }
    if (onDisk && FaultAt(FaultPoint::FileReplace)) {
        onDisk = false;
        reason = 0;
    }
    if (!onDisk) {
        if (target >= 0) close(target);
        if (readBack >= 0) close(readBack);
        errno = reason;
        Forget(replacement);
        return 0;
    }

    if (replacement.kind == ReplacementKind::Rename) {
        if (std::rename(replacement.newPath, replacement.finalPath) != 0) {
            Forget(replacement);
            return 0;
        }
        unfinishedReplacement.recorded = 0;
        FlushFolderOf(replacement.finalPath);
        return 1;
    }
    // From here the old content is being overwritten: the new file is kept until it is done.
    unfinishedReplacement.recorded = 0;
    bool copied = CopyContent(readBack, target) && fsync(target) == 0;
    reason = errno;
    if (close(target) != 0 && copied) {
        copied = false;
        reason = errno;
    }
    close(readBack);
    if (!copied) {
        replacement.newFileKept = true;
        return Fail(reason);
    }
    unlink(replacement.newPath);
    return 1;
}

void AbandonFileReplacement(FileReplacement& replacement) {
    int reason = errno;
    if (replacement.stream != nullptr) CloseStream(replacement.stream);
    replacement.stream = nullptr;
    if (replacement.kind != ReplacementKind::Direct) Forget(replacement);
    errno = reason;
}

int KeepBackupCopy(const char* path, const char* backupPath) {
    // Opened without waiting, so that a FIFO is refused rather than waited on; reads of a
    // regular file never wait.
    int original = open(path, O_RDONLY | O_NOCTTY | O_NONBLOCK);
    if (original < 0) return 0;
    int kept = WriteBackup(original, backupPath);
    int reason = errno;
    close(original);
    errno = reason;
    return kept;
}

void RemoveUnfinishedReplacement() {
    if (unfinishedReplacement.recorded) unlink(unfinishedReplacement.path);
    if (unfinishedBackup.recorded) unlink(unfinishedBackup.path);
}
