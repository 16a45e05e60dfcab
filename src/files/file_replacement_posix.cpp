// Replacing a file on POSIX systems. Every file is opened by the system, which follows the
// links on its way (so that its own protections of links and files in shared folders apply);
// a regular file's real folder is then found from the open file (/proc/self/fd) and held
// open, and every later step works relative to it: the new file is made there with an
// exclusive create, the backup too, and the rename goes from there to there. An existing
// file is renamed over only when the new file can be made to match it: one link, the same
// owner, group and mode, and the same extended attributes (which hold its ACLs); otherwise
// it is overwritten in place, as editors that keep a file's identity do. A backup copy is
// always a new file, renamed onto its name, and given as much of the original's identity as
// it may have.
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#ifdef __linux__
#include <sys/xattr.h>
#endif

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "common/fault_points.h"
#include "common/interruptions.h"
#include "common/paths.h"
#include "files/file_replacement.h"
#include "files/file_stream.h"

namespace {

// A new file not yet in its place, for a signal handler to remove; `recorded` is set only
// while `folder` and `name` say where it is.
struct UnfinishedFile {
    int folder;
    char name[replacementPathSize];
    volatile std::sig_atomic_t recorded;
};

// A replacement's new file is forgotten before the old content is touched: from then on it
// may be the only whole copy. A backup's is forgotten once it has its name; until then the
// original holds its content. The replacements of a batch each have their own.
UnfinishedFile unfinishedReplacements[replacementBatchMost];
UnfinishedFile unfinishedBackup;

// The record of the replacement's new file.
UnfinishedFile& UnfinishedOf(const FileReplacement& replacement) {
    return unfinishedReplacements[replacement.unfinished];
}

// A record that no new file holds, or -1 when every one does.
int FreeUnfinishedRecord() {
    for (int k = 0; k < replacementBatchMost; ++k) {
        if (!unfinishedReplacements[k].recorded) return k;
    }
    return -1;
}

void Record(UnfinishedFile& file, int folder, const char* name) {
    file.folder = folder;
    std::memcpy(file.name, name, std::strlen(name) + 1);
    // The handler runs in this thread: the name must be whole before the flag says so.
    std::atomic_signal_fence(std::memory_order_seq_cst);
    file.recorded = 1;
}

// Forgets the new file and removes it, keeping errno's reason for the failure.
void RemoveNewFile(UnfinishedFile& file) {
    file.recorded = 0;
    int reason = errno;
    unlinkat(file.folder, file.name, 0);
    errno = reason;
}

// The part of a new file's name after the target's: ".kestrova-" and six letters.
constexpr char newFileMark[] = ".kestrova-";
constexpr int newFileLetters = 6;
constexpr size_t nameLimit = 255;

// Fails with `reason` in errno, for the callers' one-line returns.
int Fail(int reason) {
    errno = reason;
    return 0;
}

void CloseIfOpen(int& descriptor) {
    if (descriptor >= 0) close(descriptor);
    descriptor = -1;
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
    std::snprintf(folder, replacementPathSize, "%s", path);
    char* nameStart = SplitPathName(folder);
    std::memmove(name, nameStart, std::strlen(nameStart) + 1);
    if (nameStart == folder) {
        std::memcpy(folder, ".", 2);
    } else {
        *nameStart = '\0';
    }
}

FileIdentity IdentityFrom(const struct stat& status) {
    constexpr int64_t second = 1000000000;
    return {static_cast<uint64_t>(status.st_dev), static_cast<uint64_t>(status.st_ino),
            static_cast<int64_t>(status.st_size),
            status.st_mtim.tv_sec * second + status.st_mtim.tv_nsec,
            status.st_ctim.tv_sec * second + status.st_ctim.tv_nsec};
}

bool IsSameFile(const struct stat& status, const FileIdentity& identity) {
    return IsSameFile(IdentityFrom(status), identity);
}

FileKind KindOf(int descriptor, const struct stat& status) {
    if (S_ISREG(status.st_mode)) return FileKind::Regular;
    if (S_ISDIR(status.st_mode)) return FileKind::Folder;
    if (S_ISFIFO(status.st_mode) || S_ISSOCK(status.st_mode) || isatty(descriptor)) {
        return FileKind::Stream;
    }
    return FileKind::Device;
}

// Opens a folder to work in: for reading, so that it can be flushed, or, where it may not be
// read (a folder that only lets its users add and reach names), as a place only.
int OpenFolder(const char* path) {
    int folder = open(path, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
#ifdef O_PATH
    if (folder < 0 && errno == EACCES) folder = open(path, O_PATH | O_DIRECTORY | O_CLOEXEC);
#endif
    return folder;
}

// The name by which Linux leads to the open file `descriptor` itself: reading it as a link
// gives the file's path, and opening it opens that very file again, whatever its names now.
struct DescriptorLink {
    char path[32];
    explicit DescriptorLink(int descriptor) {
        std::snprintf(path, sizeof path, "/proc/self/fd/%d", descriptor);
    }
};

// Finds the folder of the open regular file `descriptor`, opened by `path`, and its name
// there, from the open file itself where the system tells it, and holds the folder open.
// The name is then checked to lead to that very file, so that a folder swapped meanwhile
// is never taken for its own. Returns 0 with errno set.
int LocateFolder(HeldFile& file, [[maybe_unused]] int descriptor, const char* path,
                 const struct stat& status) {
    char where[replacementPathSize];
    ssize_t length = -1;
#ifdef __linux__
    DescriptorLink link(descriptor);
    length = readlink(link.path, where, sizeof where - 1);
#endif
    if (length >= 0) {
        where[length] = '\0';
    } else if (std::snprintf(where, sizeof where, "%s", path) >= replacementPathSize) {
        return Fail(ENAMETOOLONG);
    }
    char folder[replacementPathSize];
    SplitFolder(where, folder, file.name);
    file.folder = OpenFolder(folder);
    if (file.folder < 0) return 0;
    struct stat there;
    if (fstatat(file.folder, file.name, &there, AT_SYMLINK_NOFOLLOW) != 0 ||
        !S_ISREG(there.st_mode) || !IsSameFile(there, IdentityFrom(status))) {
        CloseIfOpen(file.folder);
        // The file was moved or removed since it was opened, or its name is a link that the
        // system would not say where it leads.
        return Fail(ESTALE);
    }
    std::memcpy(file.path, where, sizeof where);
    return 1;
}

// A second descriptor of the open `file` that writes into it, from the open file itself
// where the system allows it, or by its name in its folder, checked to be the same file.
int OpenForWriting(const HeldFile& file) {
    int descriptor = -1;
#ifdef __linux__
    descriptor = open(DescriptorLink(file.descriptor).path, O_WRONLY | O_NOCTTY | O_CLOEXEC);
    if (descriptor < 0 && errno != ENOENT) return -1;
#endif
    if (descriptor < 0) {
        descriptor = file.folder >= 0 ? openat(file.folder, file.name,
                                               O_WRONLY | O_NOCTTY | O_NOFOLLOW | O_CLOEXEC)
                                      : open(file.path, O_WRONLY | O_NOCTTY | O_CLOEXEC);
    }
    struct stat status;
    if (descriptor >= 0 &&
        (fstat(descriptor, &status) != 0 || !IsSameFile(status, file.identity))) {
        close(descriptor);
        errno = ESTALE;
        return -1;
    }
    return descriptor;
}

// Makes the new file "<name>.kestrova-XXXXXX" in `folder` with an exclusive create, the name
// cut where it would make the file's name too long, and writes its name into `newName`.
// Returns its descriptor, or -1 with errno set.
int MakeNewFile(char (&newName)[replacementPathSize], int folder, const char* name) {
    static std::atomic<unsigned> calls{0};
    int kept = static_cast<int>(nameLimit - (sizeof newFileMark - 1) - newFileLetters);
    for (int attempt = 0; attempt < 100; ++attempt) {
        // Letters that differ from call to call and from process to process.
        timespec now;
        clock_gettime(CLOCK_REALTIME, &now);
        uint64_t seed = static_cast<uint64_t>(now.tv_nsec) ^
                        (static_cast<uint64_t>(getpid()) << 20) ^ (uint64_t{++calls} << 40);
        char letters[newFileLetters + 1];
        constexpr char alphabet[] =
            "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
        for (char& letter : letters) {
            seed = seed * 6364136223846793005u + 1442695040888963407u;
            letter = alphabet[(seed >> 33) % (sizeof alphabet - 1)];
        }
        letters[newFileLetters] = '\0';
        std::snprintf(newName, sizeof newName, "%.*s%s%s", kept, name, newFileMark, letters);
        int descriptor = openat(
            folder, newName, O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC, 0600);
        if (descriptor >= 0 || errno != EEXIST) return descriptor;
    }
    return -1;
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

// Asks the file system for the room that `to` needs to grow to the length of `from` before a
// byte of it is overwritten, so that a full disk stops the copy before it begins. A file
// system that cannot reserve room is written as it is. False with errno set when the room is
// not there.
bool ReserveRoom([[maybe_unused]] int from, [[maybe_unused]] int to) {
#ifdef __linux__
    struct stat source, old;
    if (fstat(from, &source) != 0 || fstat(to, &old) != 0) return false;
    if (source.st_size <= old.st_size) return true;
    // The room is kept beyond the old end, so that the file is not changed by the request.
    if (fallocate(to, FALLOC_FL_KEEP_SIZE, old.st_size, source.st_size - old.st_size) == 0) {
        return true;
    }
    return errno != ENOSPC && errno != EDQUOT && errno != EFBIG;
#else
    return true;
#endif
}

const HeldFile& FileOf(const FileReplacement& replacement) {
    return replacement.held != nullptr ? *replacement.held : replacement.output;
}

// True when the name of the file being replaced still leads to the file that was opened,
// or, where there was none, still to nothing; and when a file that was read is as it was
// when it was opened.
bool StillAsOpened(const FileReplacement& replacement) {
    const HeldFile& file = FileOf(replacement);
    struct stat there;
    if (fstatat(file.folder, file.name, &there, AT_SYMLINK_NOFOLLOW) != 0) {
        return replacement.nameIsFree && errno == ENOENT;
    }
    if (replacement.nameIsFree || !IsSameFile(there, file.identity)) return false;
    struct stat now;
    return replacement.held == nullptr ||
           (fstat(file.descriptor, &now) == 0 && IsUnchanged(file.identity, IdentityFrom(now)));
}

// Gives the new file the name of the file it replaces. Where no file had that name, none
// made meanwhile is replaced.
bool RenameIntoPlace(const FileReplacement& replacement) {
    const HeldFile& file = FileOf(replacement);
    if (!replacement.nameIsFree) {
        return renameat(replacement.newFolder, replacement.newName, file.folder, file.name) == 0;
    }
#ifdef RENAME_NOREPLACE
    if (renameat2(replacement.newFolder, replacement.newName, file.folder, file.name,
                  RENAME_NOREPLACE) == 0) {
        return true;
    }
    if (errno != EINVAL && errno != ENOSYS) return false;
#endif
    // A second name made with an exclusive create, then the first removed.
    if (linkat(replacement.newFolder, replacement.newName, file.folder, file.name, 0) != 0) {
        return false;
    }
    unlinkat(replacement.newFolder, replacement.newName, 0);
    return true;
}

// Closes what the replacement opened of its own.
void CloseReplacement(FileReplacement& replacement) {
    CloseIfOpen(replacement.writer);
    if (replacement.newFolder != FileOf(replacement).folder) CloseIfOpen(replacement.newFolder);
    replacement.newFolder = -1;
    CloseHeldFile(replacement.output);
}

// Removes an output file made empty for the replacement when it was not written after all.
void RemoveCreatedOutput(FileReplacement& replacement) {
    if (!replacement.outputCreated) return;
    replacement.outputCreated = false;
    const HeldFile& file = replacement.output;
    struct stat there;
    if (fstatat(file.folder, file.name, &there, AT_SYMLINK_NOFOLLOW) == 0 &&
        IsSameFile(there, file.identity) && there.st_size == 0) {
        unlinkat(file.folder, file.name, 0);
    }
}

// Fails the replacement before the old content was touched: the new file is removed, and
// so is an output made for it.
int FailBeforeTouching(FileReplacement& replacement, int reason) {
    if (replacement.newName[0] != '\0') RemoveNewFile(UnfinishedOf(replacement));
    RemoveCreatedOutput(replacement);
    CloseReplacement(replacement);
    return Fail(reason);
}

// Writes into a device, a FIFO or a terminal through `descriptor`, which the stream takes.
int BeginDirect(FileReplacement& replacement, int descriptor, const char* mode) {
    replacement.stream = fdopen(descriptor, mode);
    if (replacement.stream == nullptr) {
        int reason = errno;
        close(descriptor);
        return Fail(reason);
    }
    replacement.kind = ReplacementKind::Direct;
    return 1;
}

// Makes the new file for the regular file that the replacement writes, in the file's own
// folder or, where that takes no new file, in the temporary folder, and opens its stream.
// `old` is the old file's state where there is one.
int BeginNewFile(FileReplacement& replacement, const struct stat* old, const char* mode) {
    const HeldFile& file = FileOf(replacement);
    char folderPath[replacementPathSize];
    char name[replacementPathSize];
    SplitFolder(file.path, folderPath, name);
    replacement.newFolder = file.folder;
    // More new files at once than a batch holds would leave some unknown to the cleanup.
    replacement.unfinished = FreeUnfinishedRecord();
    if (replacement.unfinished < 0) return FailBeforeTouching(replacement, EMFILE);
    int descriptor = MakeNewFile(replacement.newName, file.folder, file.name);
    bool besideOld = descriptor >= 0;
    // A writable file in a folder that is not: the new file waits in the temporary folder.
    if (!besideOld && old != nullptr && (errno == EACCES || errno == EROFS)) {
        std::snprintf(folderPath, sizeof folderPath, "%s", TemporaryFolder());
        replacement.newFolder = OpenFolder(folderPath);
        if (replacement.newFolder >= 0) {
            descriptor = MakeNewFile(replacement.newName, replacement.newFolder, file.name);
        }
    }
    if (descriptor < 0) {
        replacement.newName[0] = '\0';
        return FailBeforeTouching(replacement, errno);
    }
    Record(UnfinishedOf(replacement), replacement.newFolder, replacement.newName);
    if (!Compose(replacement.newPath, folderPath, replacement.newName)) {
        std::snprintf(replacement.newPath, sizeof replacement.newPath, "%s", replacement.newName);
    }
    std::memcpy(replacement.finalPath, file.path, replacementPathSize);

    if (old == nullptr) {
        replacement.kind = ReplacementKind::Rename;
        fchmod(descriptor, NewFilePermissions());
    } else {
        replacement.kind = besideOld && MatchOldFile(descriptor, replacement.writer, *old)
                               ? ReplacementKind::Rename
                               : ReplacementKind::CopyInPlace;
    }
    replacement.stream = fdopen(descriptor, mode);
    if (replacement.stream == nullptr) {
        int reason = errno;
        close(descriptor);
        return FailBeforeTouching(replacement, reason);
    }
    return 1;
}

// BeginNewFile for a regular file open as `writer`, which the replacement takes.
int BeginOverExistingFile(FileReplacement& replacement, int writer, const char* mode) {
    replacement.writer = writer;
    struct stat old;
    if (fstat(writer, &old) != 0) return FailBeforeTouching(replacement, errno);
    return BeginNewFile(replacement, &old, mode);
}

// Begins the output at `path` where no file has that name yet: its folder, found by the
// system, gets the new file, and the name is taken at the commit. A link there that leads
// nowhere gets its file made, by the system, so that it stays a link.
int BeginMissingOutput(FileReplacement& replacement, const char* path, const char* mode) {
    HeldFile& output = replacement.output;
    char folder[replacementPathSize];
    SplitFolder(path, folder, output.name);
    output.folder = OpenFolder(folder);
    if (output.folder < 0) return FailBeforeTouching(replacement, errno);
    struct stat there;
    if (fstatat(output.folder, output.name, &there, AT_SYMLINK_NOFOLLOW) == 0) {
        CloseHeldFile(output);
        if (!S_ISLNK(there.st_mode)) return FailBeforeTouching(replacement, EEXIST);
        int writer = open(path, O_WRONLY | O_CREAT | O_NOCTTY | O_CLOEXEC, 0666);
        struct stat made;
        if (writer < 0 || fstat(writer, &made) != 0) {
            return FailBeforeTouching(replacement, errno);
        }
        output.identity = IdentityFrom(made);
        replacement.outputCreated = true;
        if (!LocateFolder(output, writer, path, made)) {
            int reason = errno;
            close(writer);
            return FailBeforeTouching(replacement, reason);
        }
        return BeginOverExistingFile(replacement, writer, mode);
    }
    if (errno != ENOENT) return FailBeforeTouching(replacement, errno);
    if (!Compose(output.path, folder, output.name)) {
        return FailBeforeTouching(replacement, ENAMETOOLONG);
    }
    replacement.nameIsFree = true;
    return BeginNewFile(replacement, nullptr, mode);
}

// The backup name of `original` with `suffix`, checked: 1 when it may be replaced or made;
// 2 when it holds `spared`; 0 with errno set. A rename there would lose what is there when it
// is a folder, a device or a FIFO (which the user meant to be written into), or another name
// of the original itself, which would then be that name no more. A symbolic link there is a
// name like any other.
int CheckBackupName(const HeldFile& original, const char* backupName, const FileIdentity* spared) {
    struct stat there;
    if (fstatat(original.folder, backupName, &there, AT_SYMLINK_NOFOLLOW) != 0) {
        return errno == ENOENT;
    }
    if (S_ISDIR(there.st_mode)) return Fail(EISDIR);
    if (IsSameFile(there, original.identity)) return Fail(EINVAL);
    if (spared != nullptr && IsSameFile(there, *spared)) return 2;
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

// Holds `file`'s folder where it was found, the open `folder`, in which `name` leads to the
// very file opened as `descriptor` without a link: a copy of that folder's descriptor, so that
// the file is never looked up from its path again. False where `name` is a link, or has been
// swapped since the file was opened; its folder is then found from the open file.
bool HoldFolderFoundIn(HeldFile& file, int folder, const char* name, const struct stat& status) {
    struct stat there;
    if (folder < 0 || fstatat(folder, name, &there, AT_SYMLINK_NOFOLLOW) != 0 ||
        !S_ISREG(there.st_mode) || !IsSameFile(there, IdentityFrom(status)) ||
        std::strlen(name) >= sizeof file.name) {
        return false;
    }
    file.folder = fcntl(folder, F_DUPFD_CLOEXEC, 0);
    if (file.folder < 0) return false;
    std::memcpy(file.name, name, std::strlen(name) + 1);
    return true;
}

// Holds the file just opened as `descriptor` by `path`, or by `name` in the open `folder`
// (-1 and null for none): what it is, and for a regular file its folder. The descriptor
// reads without waiting from now on. Returns 0 with errno set, the descriptor closed.
int Hold(HeldFile& file, int descriptor, const char* path, int folder, const char* name) {
    struct stat status;
    int flags = fcntl(descriptor, F_GETFL);
    if (fstat(descriptor, &status) != 0 || flags < 0 ||
        fcntl(descriptor, F_SETFL, flags & ~O_NONBLOCK) != 0) {
        int reason = errno;
        close(descriptor);
        return Fail(reason);
    }
    file.kind = KindOf(descriptor, status);
    file.identity = IdentityFrom(status);
    if (file.kind != FileKind::Regular || HoldFolderFoundIn(file, folder, name, status)) {
        std::snprintf(file.path, sizeof file.path, "%s", path);
    } else if (!LocateFolder(file, descriptor, path, status)) {
        int reason = errno;
        close(descriptor);
        return Fail(reason);
    }
    file.descriptor = descriptor;
    return 1;
}

}  // namespace

int OpenHeldFile(HeldFile& file, const char* path, bool waitForWriter) {
    file = HeldFile{};
    int descriptor = open(path, O_RDONLY | O_NOCTTY | O_CLOEXEC | (waitForWriter ? 0 : O_NONBLOCK));
    return descriptor >= 0 && Hold(file, descriptor, path, -1, nullptr);
}

int OpenHeldFileAt(HeldFile& file, int folder, const char* name, const char* path,
                   bool followLink) {
    file = HeldFile{};
    int descriptor = openat(
        folder, name, O_RDONLY | O_NOCTTY | O_CLOEXEC | O_NONBLOCK | (followLink ? 0 : O_NOFOLLOW));
    return descriptor >= 0 && Hold(file, descriptor, path, folder, name);
}

void CloseHeldFile(HeldFile& file) {
    CloseIfOpen(file.descriptor);
    CloseIfOpen(file.folder);
}

bool IdentityOf(int descriptor, FileIdentity& identity) {
    struct stat status;
    if (fstat(descriptor, &status) != 0) return false;
    identity = IdentityFrom(status);
    return true;
}

int BeginFileReplacement(FileReplacement& replacement, const char* path, const char* mode) {
    replacement = FileReplacement{};
    // The system follows the links, so that its protections apply to them; a FIFO waits for
    // its reader here, as a shell's redirection does.
    int writer = open(path, O_WRONLY | O_NOCTTY | O_CLOEXEC);
    if (writer < 0) {
        return errno == ENOENT ? BeginMissingOutput(replacement, path, mode) : 0;
    }
    struct stat status;
    if (fstat(writer, &status) != 0) {
        int reason = errno;
        close(writer);
        return Fail(reason);
    }
    if (!S_ISREG(status.st_mode)) return BeginDirect(replacement, writer, mode);
    replacement.output.identity = IdentityFrom(status);
    if (!LocateFolder(replacement.output, writer, path, status)) {
        int reason = errno;
        close(writer);
        return Fail(reason);
    }
    return BeginOverExistingFile(replacement, writer, mode);
}

int BeginHeldFileReplacement(FileReplacement& replacement, const HeldFile& file, const char* mode) {
    replacement = FileReplacement{};
    replacement.held = &file;
    if (file.kind == FileKind::Folder) return Fail(EISDIR);
    if (file.kind == FileKind::Stream) return Fail(ESPIPE);
    // The file is rewritten only where the user could have written into it.
    int writer = OpenForWriting(file);
    if (writer < 0) return 0;
    if (file.kind == FileKind::Device) return BeginDirect(replacement, writer, mode);
    return BeginOverExistingFile(replacement, writer, mode);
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

namespace {

// Ends the commit of `commit` as `committed`, with `reason` when it failed. Returns false,
// for the steps below to return when the commit goes no further.
bool Settle(BatchedCommit& commit, bool committed, int reason) {
    commit.committed = committed;
    commit.reason = committed ? 0 : reason;
    return false;
}

// The commit's first step: the new file flushed to the disk and closed, an overwrite in place
// keeping a descriptor of its own to read it back. A Direct replacement is done once flushed.
// True when the commit goes on; otherwise `commit` holds how it ended.
bool FlushNewFile(BatchedCommit& commit) {
    FileReplacement& replacement = *commit.replacement;
    std::FILE* stream = replacement.stream;
    replacement.stream = nullptr;
    bool flushed = std::fflush(stream) == 0;
    int reason = errno;
    if (replacement.kind == ReplacementKind::Direct) {
        if (CloseStream(stream) != 0) return Settle(commit, false, errno);
        return Settle(commit, flushed, reason);
    }

    bool onDisk = flushed && fsync(fileno(stream)) == 0;
    reason = errno;
    int readBack = replacement.kind == ReplacementKind::CopyInPlace ? dup(fileno(stream)) : -1;
    if (CloseStream(stream) != 0) {
        onDisk = false;
        reason = errno;
    }
    if (onDisk && replacement.kind == ReplacementKind::CopyInPlace && readBack < 0) {
        onDisk = false;
        reason = errno;
    }
    if (!onDisk) {
        CloseIfOpen(readBack);
        FailBeforeTouching(replacement, reason);
        return Settle(commit, false, reason);
    }
    replacement.readBack = readBack;
    return true;
}

// Overwrites the old file in place from the new one, open as `readBack`, which it closes.
bool OverwriteInPlace(FileReplacement& replacement, int readBack, int& reason) {
    bool copied = false;
    {
        // No signal may end the run with the file half overwritten.
        InterruptionsHeldOff heldOff;
        if (!ReserveRoom(readBack, replacement.writer)) {
            reason = errno;
            close(readBack);
            FailBeforeTouching(replacement, reason);
            return false;
        }
        // From here the old content is being overwritten: the new file is kept until it is
        // done.
        UnfinishedOf(replacement).recorded = 0;
        copied = CopyContent(readBack, replacement.writer) && fsync(replacement.writer) == 0;
        reason = errno;
        close(readBack);
        if (copied) unlinkat(replacement.newFolder, replacement.newName, 0);
    }
    replacement.newFileKept = !copied;
    CloseReplacement(replacement);
    return copied;
}

// The commit's second step, once the new file is on the disk: the checks that the old file is
// still the one that was read, then the rename or the overwrite in place. A renamed file's
// folder is left to be flushed. True when the new content is in place; `commit` holds how it
// ended either way.
bool PutInPlace(BatchedCommit& commit) {
    FileReplacement& replacement = *commit.replacement;
    int readBack = replacement.readBack;
    replacement.readBack = -1;
    if (FaultAt(FaultPoint::FileReplace)) {
        CloseIfOpen(readBack);
        FailBeforeTouching(replacement, 0);
        return Settle(commit, false, 0);
    }
    if (!StillAsOpened(replacement)) {
        // Nothing is written; the result stays where it is, for the user to take.
        CloseIfOpen(readBack);
        UnfinishedOf(replacement).recorded = 0;
        replacement.changedMeanwhile = true;
        replacement.newFileKept = true;
        CloseReplacement(replacement);
        return Settle(commit, false, 0);
    }
    if (replacement.kind == ReplacementKind::Rename) {
        if (!RenameIntoPlace(replacement)) {
            int reason = errno;
            FailBeforeTouching(replacement, reason);
            return Settle(commit, false, reason);
        }
        UnfinishedOf(replacement).recorded = 0;
        replacement.outputCreated = false;
        Settle(commit, true, 0);
        return true;
    }
    int reason = 0;
    bool copied = OverwriteInPlace(replacement, readBack, reason);
    Settle(commit, copied, reason);
    return copied;
}

// True when the open folder `folder` is one of the first `count` folders of `flushed`.
bool IsAmong(int folder, const struct stat* flushed, int count) {
    struct stat status;
    if (fstat(folder, &status) != 0) return false;
    for (int k = 0; k < count; ++k) {
        if (flushed[k].st_dev == status.st_dev && flushed[k].st_ino == status.st_ino) return true;
    }
    return false;
}

// Commits at most replacementBatchMost replacements, as CommitFileReplacements says.
void CommitFewReplacements(BatchedCommit* batch, int count) {
    bool goesOn[replacementBatchMost];
    for (int k = 0; k < count; ++k) goesOn[k] = FlushNewFile(batch[k]);
    bool renamed[replacementBatchMost];
    for (int k = 0; k < count; ++k) {
        renamed[k] = goesOn[k] && PutInPlace(batch[k]) &&
                     batch[k].replacement->kind == ReplacementKind::Rename;
    }
    // The renames reach the disk with their folders, each flushed once.
    struct stat flushed[replacementBatchMost];
    int flushedCount = 0;
    for (int k = 0; k < count; ++k) {
        if (!renamed[k]) continue;
        FileReplacement& replacement = *batch[k].replacement;
        int folder = FileOf(replacement).folder;
        if (!IsAmong(folder, flushed, flushedCount) && fstat(folder, &flushed[flushedCount]) == 0) {
            ++flushedCount;
            fsync(folder);
        }
        CloseReplacement(replacement);
    }
}

}  // namespace

void CommitFileReplacements(BatchedCommit* batch, int count) {
    for (int done = 0; done < count; done += replacementBatchMost) {
        CommitFewReplacements(batch + done, std::min(count - done, replacementBatchMost));
    }
}

int CommitFileReplacement(FileReplacement& replacement) {
    BatchedCommit commit{&replacement, false, 0};
    CommitFewReplacements(&commit, 1);
    errno = commit.reason;
    return commit.committed ? 1 : 0;
}

int ReplacementBatchLimit() {
    // Each waiting replacement holds the target and its folder open, a descriptor that writes
    // into the target, and the new file; some are kept for the rest of the run.
    constexpr rlim_t heldByEach = 4;
    constexpr rlim_t keptBack = 32;
    struct rlimit limit;
    if (getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) {
        return replacementBatchMost;
    }
    rlim_t room = limit.rlim_cur > keptBack ? (limit.rlim_cur - keptBack) / heldByEach : 1;
    return static_cast<int>(std::max<rlim_t>(1, std::min<rlim_t>(room, replacementBatchMost)));
}

void AbandonFileReplacement(FileReplacement& replacement) {
    int reason = errno;
    if (replacement.stream != nullptr) CloseStream(replacement.stream);
    replacement.stream = nullptr;
    if (replacement.kind != ReplacementKind::Direct && replacement.newName[0] != '\0') {
        RemoveNewFile(UnfinishedOf(replacement));
    }
    RemoveCreatedOutput(replacement);
    CloseReplacement(replacement);
    errno = reason;
}

int KeepBackupCopy(const HeldFile& original, const char* suffix, const FileIdentity* spared) {
    if (original.kind != FileKind::Regular) {
        return Fail(original.kind == FileKind::Folder ? EISDIR : EINVAL);
    }
    char backupName[replacementPathSize];
    if (std::snprintf(backupName, sizeof backupName, "%s%s", original.name, suffix) >=
        replacementPathSize) {
        return Fail(ENAMETOOLONG);
    }
    int allowed = CheckBackupName(original, backupName, spared);
    if (allowed != 1) return allowed;
    struct stat old;
    if (fstat(original.descriptor, &old) != 0) return 0;

    char newName[replacementPathSize];
    int descriptor = MakeNewFile(newName, original.folder, backupName);
    if (descriptor < 0) return 0;
    Record(unfinishedBackup, original.folder, newName);

    bool onDisk = CopyContent(original.descriptor, descriptor);
    if (onDisk) GiveIdentity(descriptor, original.descriptor, old);
    onDisk = onDisk && fsync(descriptor) == 0;
    int reason = errno;
    if (close(descriptor) != 0 && onDisk) {
        onDisk = false;
        reason = errno;
    }
    errno = reason;
    // rename takes the name as it is: a link there is replaced, not followed.
    if (!onDisk || renameat(original.folder, newName, original.folder, backupName) != 0) {
        RemoveNewFile(unfinishedBackup);
        return 0;
    }
    unfinishedBackup.recorded = 0;
    fsync(original.folder);
    return 1;
}

void RemoveUnfinishedReplacement() {
    for (const UnfinishedFile& file : unfinishedReplacements) {
        if (file.recorded) unlinkat(file.folder, file.name, 0);
    }
    if (unfinishedBackup.recorded) unlinkat(unfinishedBackup.folder, unfinishedBackup.name, 0);
}

std::FILE* OpenScratchFile() {
    const char* folder = TemporaryFolder();
    int descriptor = -1;
#ifdef O_TMPFILE
    // A file that never has a name: nothing of it is left, even after a crash.
    descriptor = open(folder, O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
#endif
    if (descriptor < 0) {
        // A file system without unnamed files: a new name, removed at once.
        char path[replacementPathSize];
        if (std::snprintf(path, sizeof path, "%s/kestrova-XXXXXX", folder) >=
            static_cast<int>(sizeof path)) {
            errno = ENAMETOOLONG;
            return nullptr;
        }
        descriptor = mkostemp(path, O_CLOEXEC);
        if (descriptor < 0) return nullptr;
        unlink(path);
    }
    std::FILE* stream = fdopen(descriptor, "w+b");
    if (stream == nullptr) {
        int reason = errno;
        close(descriptor);
        errno = reason;
    }
    return stream;
}
