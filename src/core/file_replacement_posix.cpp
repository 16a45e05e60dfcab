// Replacing a file on POSIX systems: a new file made with mkstemp beside the old one, flushed
// to the disk, then renamed over it, which the system does in one step.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "fault_points.h"
#include "file_replacement.h"
#include "file_stream.h"
#include "paths.h"

namespace {

// The permissions the new file gets: those of the file it replaces, or what a newly created
// file would get.
mode_t PermissionsFor(const char* path) {
    struct stat status;
    if (stat(path, &status) == 0) return status.st_mode & 07777;
    mode_t mask = umask(0);
    umask(mask);
    return 0666 & ~mask;
}

}  // namespace

int BeginFileReplacement(FileReplacement& replacement, const char* path, const char* mode) {
    replacement.stream = nullptr;
    // A symbolic link stays a link: the file it points to is what gets replaced.
    char* realPath = realpath(path, nullptr);
    int length = std::snprintf(replacement.finalPath, sizeof replacement.finalPath, "%s",
                               realPath != nullptr ? realPath : path);
    std::free(realPath);
    if (length < 0 || length >= replacementPathSize) return 0;

    std::memcpy(replacement.newPath, replacement.finalPath, length + 1);
    char* name = SplitPathName(replacement.newPath);
    const char pattern[] = ".kestrova-XXXXXX";
    if ((name - replacement.newPath) + sizeof pattern > sizeof replacement.newPath) return 0;
    std::memcpy(name, pattern, sizeof pattern);

    int descriptor = mkstemp(replacement.newPath);
    if (descriptor < 0) return 0;
    fchmod(descriptor, PermissionsFor(replacement.finalPath));
    replacement.stream = fdopen(descriptor, mode);
    if (replacement.stream == nullptr) {
        close(descriptor);
        unlink(replacement.newPath);
        return 0;
    }
    return 1;
}

int CommitFileReplacement(FileReplacement& replacement) {
    std::FILE* stream = replacement.stream;
    replacement.stream = nullptr;
    bool onDisk = std::fflush(stream) == 0 && fsync(fileno(stream)) == 0;
    if (CloseStream(stream) != 0 || !onDisk || FaultAt(FaultPoint::FileReplace) ||
        std::rename(replacement.newPath, replacement.finalPath) != 0) {
        unlink(replacement.newPath);
        return 0;
    }
    return 1;
}

void AbandonFileReplacement(FileReplacement& replacement) {
    if (replacement.stream != nullptr) CloseStream(replacement.stream);
    replacement.stream = nullptr;
    unlink(replacement.newPath);
}
