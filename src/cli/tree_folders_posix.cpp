// The walk's folders on POSIX systems: each below the first is opened by its name in its
// parent's descriptor, without following a link unless asked, and listed from a copy of its
// own descriptor, so that no path is looked up twice.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "cli/tree_folders.h"

namespace {

// With O_DIRECTORY, a name that is not a folder fails at once with ENOTDIR, so a FIFO among the
// names is not waited on.
constexpr int folderFlags = O_RDONLY | O_DIRECTORY | O_NOCTTY | O_CLOEXEC;

// Takes ownership of `descriptor`: kept in `folder` on success, closed here on failure, so callers
// have nothing to close.
bool Hold(TreeFolder& folder, int descriptor) {
    struct stat status;
    if (fstat(descriptor, &status) != 0) {
        int reason = errno;
        close(descriptor);
        errno = reason;
        return false;
    }
    folder.held = descriptor;
    // Device and inode together tell one folder from another whatever path led to it, so a folder
    // met again through a link has the same identity.
    folder.identity = {static_cast<uint64_t>(status.st_dev), static_cast<uint64_t>(status.st_ino),
                       0, 0, 0};
    return true;
}

EntryKind KindOfMode(mode_t mode) {
    return S_ISREG(mode) ? EntryKind::File : S_ISDIR(mode) ? EntryKind::Folder : EntryKind::Other;
}

// What `entry` of the folder `descriptor` is, from the listing where it tells, else from the
// name, a link followed where `followLinks`.
EntryKind KindOf(int descriptor, const dirent& entry, bool followLinks) {
    // Some file systems leave the type as DT_UNKNOWN, so that case asks fstatat, as a link does.
    switch (entry.d_type) {
        case DT_REG:
            return EntryKind::File;
        case DT_DIR:
            return EntryKind::Folder;
        case DT_LNK:
        case DT_UNKNOWN:
            break;
        default:
            return EntryKind::Other;
    }
    struct stat status;
    // A name that has gone since it was listed counts as a File, so that its open reports the
    // reason.
    if (fstatat(descriptor, entry.d_name, &status, AT_SYMLINK_NOFOLLOW) != 0) {
        return EntryKind::File;
    }
    if (!S_ISLNK(status.st_mode)) return KindOfMode(status.st_mode);
    if (!followLinks) return EntryKind::Link;
    return fstatat(descriptor, entry.d_name, &status, 0) == 0 ? KindOfMode(status.st_mode)
                                                              : EntryKind::File;
}

}  // namespace

const char treePathSeparator = '/';

bool IsTreePathSeparator(char c) { return c == '/'; }

RootKind OpenRootFolder(TreeFolder& folder, const char* path) {
    int descriptor = open(path, folderFlags);
    if (descriptor < 0) {
        // The stat only sorts the failure and may overwrite errno. A folder without read
        // permission gives Failed with EACCES from the open; a regular file gives NotAFolder.
        int reason = errno;
        struct stat status;
        bool isFolder = stat(path, &status) == 0 && S_ISDIR(status.st_mode);
        errno = reason;
        return isFolder ? RootKind::Failed : RootKind::NotAFolder;
    }
    return Hold(folder, descriptor) ? RootKind::Folder : RootKind::Failed;
}

bool OpenInnerFolder(TreeFolder& folder, const TreeFolder& parent, const char* name, const char*,
                     bool followLinks) {
    int descriptor =
        openat(static_cast<int>(parent.held), name, folderFlags | (followLinks ? 0 : O_NOFOLLOW));
    return descriptor >= 0 && Hold(folder, descriptor);
}

void CloseTreeFolder(TreeFolder& folder) {
    // 0 is a valid descriptor, so only negative values mean none; the reset makes a second call do
    // nothing.
    if (folder.held >= 0) close(static_cast<int>(folder.held));
    folder.held = -1;
}

ListingEnd ListTreeFolder(const TreeFolder& folder, const char*, bool followLinks,
                          FolderEntries& entries) {
    int descriptor = static_cast<int>(folder.held);
    // closedir closes the descriptor given to fdopendir, so it gets a duplicate and `held` stays
    // open for openat. Both share one read position: listing the same held folder again would go
    // on from where this left off.
    int listed = fcntl(descriptor, F_DUPFD_CLOEXEC, 0);
    DIR* listing = listed >= 0 ? fdopendir(listed) : nullptr;
    if (listing == nullptr) {
        if (listed >= 0) close(listed);
        return ListingEnd::Unreadable;
    }
    ListingEnd end = ListingEnd::Done;
    for (;;) {
        // readdir returns null both at the end and on failure, and only errno tells them apart.
        // KindOf may have set it in the previous round, so it is cleared each time.
        errno = 0;
        const dirent* entry = readdir(listing);
        if (entry == nullptr) {
            if (errno != 0) end = ListingEnd::Unreadable;
            break;
        }
        if (std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0) {
            continue;
        }
        if (!entries.Add(entry->d_name, KindOf(descriptor, *entry, followLinks))) {
            end = ListingEnd::NoMemory;
            break;
        }
    }
    // closedir may change errno, which the caller reads after Unreadable.
    int reason = errno;
    closedir(listing);
    errno = reason;
    return end;
}

int OpenTreeFile(HeldFile& file, const TreeFolder& folder, const char* name, const char* path,
                 bool followLinks) {
    return OpenHeldFileAt(file, static_cast<int>(folder.held), name, path, followLinks);
}
