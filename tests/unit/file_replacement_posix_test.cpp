// What a write leaves of the file the user had, on POSIX systems: its owner, mode, links and
// attributes, special files written into rather than replaced, and reads of files whose size
// says nothing. Some need another user: as root (as in CI) they run in a child process that
// has become the user "nobody"; run by another user, they run as that user, and the ones
// that need root to give a file away are skipped.
#include <fcntl.h>
#include <grp.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "backup_copies.h"
#include "fakes/faults.h"
#include "files/file_replacement.h"
#include "files/target_transfer.h"
#include "support/test_files.h"

namespace {

constexpr uid_t nobody = 65534;

struct stat StatusOf(const std::string& path) {
    struct stat status = {};
    EXPECT_EQ(lstat(path.c_str(), &status), 0) << path;
    return status;
}

bool IsRoot() { return geteuid() == 0; }

// Runs `work` as an unprivileged user in a child process and gives back what it returned
// (0 to 255), or -1 when the child could not become that user.
int AsUnprivilegedUser(const std::function<int()>& work) {
    pid_t child = fork();
    if (child == 0) {
        if (IsRoot() && (setgroups(0, nullptr) != 0 || setresgid(nobody, nobody, nobody) != 0 ||
                         setresuid(nobody, nobody, nobody) != 0)) {
            _exit(255);
        }
        _exit(work());
    }
    int status = 0;
    waitpid(child, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) != 255 ? WEXITSTATUS(status) : -1;
}

// Gives the file or folder to the user AsUnprivilegedUser runs as.
void GiveAway(const std::string& path) {
    if (IsRoot()) {
        ASSERT_EQ(chown(path.c_str(), nobody, nobody), 0);
    }
}

// errno after a failed write, 0 after one that succeeded.
int WriteReason(const std::string& path, const std::string& bytes) {
    errno = 0;
    int written = WriteWholeFile(path.c_str(), static_cast<ptrdiff_t>(bytes.size()), bytes.data());
    return written ? 0 : (errno != 0 ? errno : 254);
}

TEST(WriteWholeFile, AReadOnlyFileIsRefusedAndStaysAsItWas) {
    ScratchFolder folder;
    GiveAway(folder.Directory());
    const std::string path = folder.Path("t.txt");
    WriteBytes(path, "old");
    GiveAway(path);
    chmod(path.c_str(), 0444);
    // The folder is writable, so a rename would succeed: the file's own mode must stop it.
    EXPECT_EQ(AsUnprivilegedUser([&] { return WriteReason(path, "new"); }), EACCES);
    EXPECT_EQ(ReadBytes(path), "old");
    EXPECT_EQ(StatusOf(path).st_mode & 07777, 0444u);
    EXPECT_EQ(folder.Names(), std::vector<std::string>{"t.txt"});
}

TEST(WriteWholeFile, AnotherUsersFileKeepsItsOwnerGroupAndMode) {
    if (!IsRoot()) GTEST_SKIP() << "only root can write into another user's file";
    for (mode_t mode : {04755u, 02750u, 0640u}) {
        SCOPED_TRACE(mode);
        ScratchFolder folder;
        const std::string path = folder.Path("t.txt");
        WriteBytes(path, "old");
        ASSERT_EQ(chown(path.c_str(), nobody, nobody), 0);
        ASSERT_EQ(chmod(path.c_str(), mode), 0);
        EXPECT_EQ(WriteWholeFile(path.c_str(), 3, "new"), 1);
        EXPECT_EQ(ReadBytes(path), "new");
        struct stat status = StatusOf(path);
        EXPECT_EQ(status.st_uid, nobody);
        EXPECT_EQ(status.st_gid, nobody);
        EXPECT_EQ(status.st_mode & 07777, mode);
    }
}

TEST(WriteWholeFile, HardLinksStayOneFile) {
    ScratchFolder folder;
    const std::string path = folder.Path("t.txt");
    const std::string other = folder.Path("other name.txt");
    WriteBytes(path, "old content");
    ASSERT_EQ(link(path.c_str(), other.c_str()), 0);
    ino_t inode = StatusOf(path).st_ino;

    EXPECT_EQ(WriteWholeFile(path.c_str(), 3, "new"), 1);
    EXPECT_EQ(ReadBytes(other), "new");
    EXPECT_EQ(StatusOf(path).st_ino, inode);
    EXPECT_EQ(StatusOf(path).st_nlink, 2u);
    EXPECT_EQ(folder.Names(), (std::vector<std::string>{"other name.txt", "t.txt"}));
}

TEST(WriteWholeFile, ExtendedAttributesAreKept) {
    ScratchFolder folder;
    const std::string path = folder.Path("t.txt");
    WriteBytes(path, "old");
    if (setxattr(path.c_str(), "user.kestrova.test", "kept", 4, 0) != 0) {
        GTEST_SKIP() << "the scratch folder's file system takes no user attributes";
    }
    EXPECT_EQ(WriteWholeFile(path.c_str(), 3, "new"), 1);
    char value[16] = {};
    EXPECT_EQ(getxattr(path.c_str(), "user.kestrova.test", value, sizeof value), 4);
    EXPECT_STREQ(value, "kept");
}

TEST(WriteWholeFile, AWritableFileInAReadOnlyFolderIsWrittenInPlace) {
    ScratchFolder folder;
    ScratchFolder temporary;
    GiveAway(folder.Directory());
    GiveAway(temporary.Directory());
    const std::string path = folder.Path("t.txt");
    WriteBytes(path, "old");
    GiveAway(path);
    ino_t inode = StatusOf(path).st_ino;
    chmod(folder.Directory().c_str(), 0555);
    int reason = AsUnprivilegedUser([&] {
        setenv("TMPDIR", temporary.Directory().c_str(), 1);
        return WriteReason(path, "new content");
    });
    chmod(folder.Directory().c_str(), 0755);
    EXPECT_EQ(reason, 0);
    EXPECT_EQ(ReadBytes(path), "new content");
    EXPECT_EQ(StatusOf(path).st_ino, inode);
    EXPECT_TRUE(temporary.Names().empty());
}

// A write that fails while the old content is being overwritten keeps the whole new content
// in a file named after the target, and says where.
TEST(WriteWholeFile, AFailedInPlaceCopyKeepsTheResultAndNamesIt) {
    ScratchFolder folder;
    const std::string path = folder.Path("t.txt");
    WriteBytes(path, "old content");
    ASSERT_EQ(link(path.c_str(), folder.Path("other").c_str()), 0);
    char keptPath[replacementPathSize];
    FailStreamWrite(2);  // the first write fills the new file, the second is the copy
    EXPECT_EQ(WriteWholeFile(path.c_str(), 11, "new content", keptPath), 0);
    DisarmFaults();
    EXPECT_EQ(errno, ENOSPC);
    ASSERT_TRUE(std::regex_match(keptPath, std::regex(".*/t\\.txt\\.kestrova-[A-Za-z0-9]{6}")))
        << keptPath;
    EXPECT_EQ(ReadBytes(keptPath), "new content");
    EXPECT_EQ(folder.Names().size(), 3u);
}

TEST(WriteWholeFile, AFifoAndADeviceAreWrittenIntoNotReplaced) {
    ScratchFolder folder;
    const std::string fifo = folder.Path("fifo");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    // Opened first without waiting, so that the write finds a reader.
    int reader = open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    EXPECT_EQ(WriteWholeFile(fifo.c_str(), 6, "result"), 1);
    char received[16] = {};
    EXPECT_EQ(read(reader, received, sizeof received), 6);
    close(reader);
    EXPECT_STREQ(received, "result");
    EXPECT_TRUE(S_ISFIFO(StatusOf(fifo).st_mode));

    // The null device, made in the test's own folder.
    const std::string device = folder.Path("null");
    if (mknod(device.c_str(), S_IFCHR | 0666, makedev(1, 3)) != 0) {
        GTEST_SKIP() << "no device node can be made here";
    }
    EXPECT_EQ(WriteWholeFile(device.c_str(), 6, "result"), 1);
    EXPECT_TRUE(S_ISCHR(StatusOf(device).st_mode));
    EXPECT_EQ(folder.Names(), (std::vector<std::string>{"fifo", "null"}));
}

// /dev/fd/N and /proc/self/fd/N lead to the file behind the descriptor; what that file is
// decides how it is written, not the name: a regular file is replaced whole, a pipe written
// into.
TEST(WriteWholeFile, ADescriptorsNameLeadsToTheFileBehindIt) {
    for (const std::string prefix : {"/dev/fd/", "/proc/self/fd/"}) {
        SCOPED_TRACE(prefix);
        ScratchFolder folder;
        const std::string log = folder.Path("log.txt");
        WriteBytes(log, "earlier lines, longer than the result\n");
        int descriptor = open(log.c_str(), O_RDWR);
        ASSERT_GE(descriptor, 0);
        const std::string name = prefix + std::to_string(descriptor);
        EXPECT_EQ(WriteWholeFile(name.c_str(), 7, "result\n"), 1);
        close(descriptor);
        EXPECT_EQ(ReadBytes(log), "result\n");
        EXPECT_EQ(folder.Names(), std::vector<std::string>{"log.txt"});

        int ends[2];
        ASSERT_EQ(pipe(ends), 0);
        const std::string pipeName = prefix + std::to_string(ends[1]);
        EXPECT_EQ(WriteWholeFile(pipeName.c_str(), 7, "result\n"), 1);
        close(ends[1]);
        char received[16] = {};
        EXPECT_EQ(read(ends[0], received, sizeof received), 7);
        close(ends[0]);
        EXPECT_STREQ(received, "result\n");
    }
}

TEST(WriteWholeFile, ADanglingLinkGetsItsFileAndStaysALink) {
    ScratchFolder folder;
    const std::string link = folder.Path("link");
    ASSERT_EQ(symlink("named.txt", link.c_str()), 0);
    EXPECT_EQ(WriteWholeFile(link.c_str(), 3, "new"), 1);
    EXPECT_TRUE(S_ISLNK(StatusOf(link).st_mode));
    EXPECT_EQ(ReadBytes(folder.Path("named.txt")), "new");
    mode_t mask = umask(0);
    umask(mask);
    EXPECT_EQ(StatusOf(folder.Path("named.txt")).st_mode & 07777, 0666 & ~mask);
}

TEST(WriteWholeFile, AFolderIsNotAFile) {
    ScratchFolder folder;
    EXPECT_EQ(WriteReason(folder.Directory(), "x"), EISDIR);
}

// A link there is replaced as a name: what it leads to is left as it was.
TEST(KeepBackupCopy, ASymbolicLinkAtTheBackupNameIsReplacedNotFollowed) {
    for (const std::string target : {"elsewhere.txt", "elsewhere"}) {
        SCOPED_TRACE(target);
        ScratchFolder folder;
        const std::string path = folder.Path("t.txt");
        WriteBytes(path, "old content");
        WriteBytes(folder.Path("elsewhere.txt"), "not to be written");
        ASSERT_EQ(mkdir(folder.Path("elsewhere").c_str(), 0755), 0);
        ASSERT_EQ(symlink(target.c_str(), folder.Path("t.txt~").c_str()), 0);
        EXPECT_EQ(BackupReason(path), 0);
        EXPECT_TRUE(S_ISREG(StatusOf(folder.Path("t.txt~")).st_mode));
        EXPECT_EQ(ReadBytes(folder.Path("t.txt~")), "old content");
        EXPECT_EQ(ReadBytes(folder.Path("elsewhere.txt")), "not to be written");
        EXPECT_TRUE(std::filesystem::is_empty(folder.Path("elsewhere")));
        EXPECT_EQ(folder.Names(),
                  (std::vector<std::string>{"elsewhere", "elsewhere.txt", "t.txt", "t.txt~"}));
    }
}

struct BackupModeCase {
    mode_t original;
    mode_t backup;
};

// A backup keeps the permission bits, but never the rights to run as the file's owner or
// group, nor the sticky bit.
const BackupModeCase rightsDroppedCases[] = {
    {0640, 0640},
    {04755, 0755},
    {02750, 0750},
    {01644, 0644},
};

TEST(KeepBackupCopy, AnotherUsersFileGivesItsOwnerGroupAndModeWithoutRightsToRun) {
    if (!IsRoot()) GTEST_SKIP() << "only root can give a file to another user";
    for (const BackupModeCase& c : rightsDroppedCases) {
        SCOPED_TRACE(c.original);
        ScratchFolder folder;
        const std::string path = folder.Path("t.txt");
        WriteBytes(path, "old");
        ASSERT_EQ(chown(path.c_str(), nobody, 0), 0);
        ASSERT_EQ(chmod(path.c_str(), c.original), 0);
        EXPECT_EQ(BackupReason(path), 0);
        struct stat backup = StatusOf(folder.Path("t.txt~"));
        EXPECT_EQ(backup.st_uid, nobody);
        EXPECT_EQ(backup.st_gid, 0u);
        EXPECT_EQ(backup.st_mode & 07777, c.backup);
    }
}

struct UnprivilegedBackupCase {
    uid_t owner;
    gid_t group;
    mode_t original;
    mode_t backup;
};

// Made by "nobody", whose own group has the same number. Where the group cannot be given,
// the backup's group gets what everyone gets, so that no member of the user's own group reads
// what the file kept from them.
const UnprivilegedBackupCase unprivilegedBackupCases[] = {
    {0, nobody, 0640, 0640},  // root's file: its owner cannot be given, its group can
    {nobody, 0, 0640, 0600},  // the user's file in root's group, which cannot be given
    {nobody, 0, 0664, 0644}, {nobody, 0, 0750, 0700}, {nobody, 0, 0755, 0755},
};

TEST(KeepBackupCopy, AnUnprivilegedUsersBackupHasTheGroupOrOnlyWhatOthersHave) {
    if (!IsRoot()) GTEST_SKIP() << "the files need owners and groups other than the user's";
    for (const UnprivilegedBackupCase& c : unprivilegedBackupCases) {
        SCOPED_TRACE(testing::Message() << c.owner << ":" << c.group << " " << c.original);
        ScratchFolder folder;
        GiveAway(folder.Directory());
        const std::string path = folder.Path("t.txt");
        WriteBytes(path, "old");
        ASSERT_EQ(chown(path.c_str(), c.owner, c.group), 0);
        ASSERT_EQ(chmod(path.c_str(), c.original), 0);
        EXPECT_EQ(AsUnprivilegedUser([&] { return BackupReason(path); }), 0);
        struct stat backup = StatusOf(folder.Path("t.txt~"));
        EXPECT_EQ(backup.st_uid, nobody);
        EXPECT_EQ(backup.st_gid, nobody);
        EXPECT_EQ(backup.st_mode & 07777, c.backup);
    }
}

TEST(KeepBackupCopy, FileCapabilitiesAreNotKept) {
    ScratchFolder folder;
    const std::string path = folder.Path("t.txt");
    WriteBytes(path, "old");
    // Version 2 of the system's capability record, granting CAP_NET_RAW (bit 13).
    const uint32_t capabilities[] = {0x02000000, 1u << 13, 0, 0, 0};
    if (setxattr(path.c_str(), "security.capability", capabilities, sizeof capabilities, 0) != 0) {
        GTEST_SKIP() << "file capabilities cannot be set here";
    }
    EXPECT_EQ(BackupReason(path), 0);
    EXPECT_EQ(getxattr(folder.Path("t.txt~").c_str(), "security.capability", nullptr, 0), -1);
    EXPECT_EQ(errno, ENODATA);
}

TEST(KeepBackupCopy, ExtendedAttributesAndTimesAreKept) {
    ScratchFolder folder;
    const std::string path = folder.Path("t.txt");
    WriteBytes(path, "old");
    const struct timespec times[] = {{1000000000, 500}, {1234567890, 123456789}};
    ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
    bool attributes = setxattr(path.c_str(), "user.kestrova.test", "kept", 4, 0) == 0;
    EXPECT_EQ(BackupReason(path), 0);
    struct stat backup = StatusOf(folder.Path("t.txt~"));
    EXPECT_EQ(backup.st_atim.tv_sec, times[0].tv_sec);
    EXPECT_EQ(backup.st_atim.tv_nsec, times[0].tv_nsec);
    EXPECT_EQ(backup.st_mtim.tv_sec, times[1].tv_sec);
    EXPECT_EQ(backup.st_mtim.tv_nsec, times[1].tv_nsec);
    if (!attributes) GTEST_SKIP() << "the scratch folder's file system takes no user attributes";
    char value[16] = {};
    EXPECT_EQ(getxattr(folder.Path("t.txt~").c_str(), "user.kestrova.test", value, sizeof value),
              4);
    EXPECT_STREQ(value, "kept");
}

struct RefusedBackupCase {
    const char* name;
    std::function<void(const ScratchFolder&)> prepare;
    const char* original;
    int reason;
};

// Run as an unprivileged user, so that the mode of an unreadable original counts.
const RefusedBackupCase refusedBackupCases[] = {
    {"a folder at the backup name",
     [](const ScratchFolder& folder) { mkdir(folder.Path("t.txt~").c_str(), 0755); }, "t.txt",
     EISDIR},
    {"a FIFO at the backup name",
     [](const ScratchFolder& folder) { mkfifo(folder.Path("t.txt~").c_str(), 0644); }, "t.txt",
     EINVAL},
    {"the original's other name at the backup name",
     [](const ScratchFolder& folder) {
         link(folder.Path("t.txt").c_str(), folder.Path("t.txt~").c_str());
     },
     "t.txt", EINVAL},
    {"an unreadable original",
     [](const ScratchFolder& folder) { chmod(folder.Path("t.txt").c_str(), 0200); }, "t.txt",
     EACCES},
    {"a FIFO as the original",
     [](const ScratchFolder& folder) { mkfifo(folder.Path("fifo").c_str(), 0644); }, "fifo",
     EINVAL},
};

TEST(KeepBackupCopy, RefusesWhatItCannotCopyOrMustNotReplace) {
    for (const RefusedBackupCase& c : refusedBackupCases) {
        SCOPED_TRACE(c.name);
        ScratchFolder folder;
        GiveAway(folder.Directory());
        WriteBytes(folder.Path("t.txt"), "old");
        GiveAway(folder.Path("t.txt"));
        c.prepare(folder);
        const std::vector<std::string> names = folder.Names();
        struct stat before = {};
        lstat(folder.Path("t.txt~").c_str(), &before);
        EXPECT_EQ(AsUnprivilegedUser([&] { return BackupReason(folder.Path(c.original)); }),
                  c.reason);
        EXPECT_EQ(folder.Names(), names);
        struct stat after = {};
        lstat(folder.Path("t.txt~").c_str(), &after);
        EXPECT_EQ(after.st_ino, before.st_ino);
        EXPECT_EQ(after.st_mode, before.st_mode);
    }
}

TEST(RemoveUnfinishedReplacement, RemovesTheNewFileOfAWriteUnderWay) {
    ScratchFolder folder;
    const std::string path = folder.Path("t.txt");
    WriteBytes(path, "old");
    FileReplacement replacement;
    ASSERT_EQ(BeginFileReplacement(replacement, path.c_str(), "wb"), 1);
    EXPECT_EQ(folder.Names().size(), 2u);
    RemoveUnfinishedReplacement();
    EXPECT_EQ(folder.Names(), std::vector<std::string>{"t.txt"});
    AbandonFileReplacement(replacement);
    EXPECT_EQ(ReadBytes(path), "old");
}

// As many replacements as a batch holds may be under way at once, each known to the cleanup;
// one more is refused before it makes a file.
TEST(RemoveUnfinishedReplacement, RemovesTheNewFilesOfEveryWriteUnderWay) {
    ScratchFolder folder;
    std::vector<FileReplacement> replacements(replacementBatchMost + 1);
    for (int k = 0; k <= replacementBatchMost; ++k) {
        const std::string path = folder.Path("t" + std::to_string(k));
        WriteBytes(path, "old");
        errno = 0;
        EXPECT_EQ(BeginFileReplacement(replacements[k], path.c_str(), "wb"),
                  k < replacementBatchMost ? 1 : 0);
    }
    EXPECT_EQ(errno, EMFILE);
    EXPECT_EQ(folder.Names().size(), 2u * replacementBatchMost + 1);
    RemoveUnfinishedReplacement();
    EXPECT_EQ(folder.Names().size(), replacementBatchMost + 1u);
    for (int k = 0; k < replacementBatchMost; ++k) AbandonFileReplacement(replacements[k]);
    for (int k = 0; k <= replacementBatchMost; ++k) {
        EXPECT_EQ(ReadBytes(folder.Path("t" + std::to_string(k))), "old");
    }
}

// A batch commits each of its replacements as a single commit would: one whose file changed
// meanwhile keeps its result beside it, and the others, in two folders, are in place.
TEST(CommitFileReplacements, CommitsEachAndLeavesAChangedFileAsItIs) {
    ScratchFolder folder;
    std::filesystem::create_directory(folder.Path("a"));
    std::filesystem::create_directory(folder.Path("b"));
    constexpr int count = 6;
    std::vector<HeldFile> files(count);
    std::vector<FileReplacement> replacements(count);
    std::vector<BatchedCommit> batch(count);
    auto path = [&](int k) {
        return folder.Path((k % 2 == 0 ? "a/t" : "b/t") + std::to_string(k));
    };
    for (int k = 0; k < count; ++k) {
        WriteBytes(path(k), "old");
        ASSERT_EQ(OpenHeldFile(files[k], path(k).c_str()), 1);
        ASSERT_EQ(BeginHeldFileReplacement(replacements[k], files[k], "wb"), 1);
        std::fputs("new", replacements[k].stream);
        batch[k] = {&replacements[k], false, 0};
    }
    std::ofstream(path(3), std::ios::app) << " changed";
    CommitFileReplacements(batch.data(), count);
    for (int k = 0; k < count; ++k) {
        SCOPED_TRACE(k);
        EXPECT_EQ(batch[k].committed, k != 3);
        EXPECT_EQ(replacements[k].changedMeanwhile, k == 3);
        EXPECT_EQ(ReadBytes(path(k)), k == 3 ? "old changed" : "new");
        CloseHeldFile(files[k]);
    }
    EXPECT_EQ(ReadBytes(replacements[3].newPath), "new");
    EXPECT_EQ(folder.Names(), (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.Path("b")), {}), 4);
}

// What an interrupted run does: a child process stops itself at the backup's first write,
// is sent a signal whose handler removes the unfinished files, and goes on.
TEST(RemoveUnfinishedReplacement, RemovesTheNewFileOfABackupUnderWay) {
    ScratchFolder folder;
    const std::string path = folder.Path("t.txt");
    WriteBytes(path, "old");
    pid_t child = fork();
    if (child == 0) {
        struct sigaction action = {};
        action.sa_handler = [](int) {
            RemoveUnfinishedReplacement();
            _exit(3);
        };
        sigaction(SIGTERM, &action, nullptr);
        StopAt(FaultPoint::StreamWrite, 1);
        BackupReason(path);
        _exit(0);
    }
    int status = 0;
    waitpid(child, &status, WUNTRACED);
    ASSERT_TRUE(WIFSTOPPED(status));
    const std::vector<std::string> namesWhileStopped = folder.Names();
    kill(child, SIGTERM);
    kill(child, SIGCONT);
    waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 3);
    ASSERT_EQ(namesWhileStopped.size(), 2u);
    EXPECT_TRUE(
        std::regex_match(namesWhileStopped[1], std::regex("t\\.txt~\\.kestrova-[A-Za-z0-9]{6}")))
        << namesWhileStopped[1];
    EXPECT_EQ(folder.Names(), std::vector<std::string>{"t.txt"});
}

// A kernel file says it is empty until it is read; a pipe has no size at all.
TEST(ReadWholeStream, ReadsFilesWhoseSizeSaysNothingToTheirEnd) {
    char* buffer = nullptr;
    ptrdiff_t size = 0;
    ASSERT_EQ(ReadWholeFile(buffer, "/proc/self/status", size, 1), ReadResult::Read);
    EXPECT_EQ(std::string(buffer, 5), "Name:");
    EXPECT_GT(size, 100);
    std::free(buffer);

    int ends[2];
    ASSERT_EQ(pipe(ends), 0);
    const std::string bytes(200000, 'p');
    std::thread writer([&] {
        for (size_t done = 0; done < bytes.size();) {
            done += static_cast<size_t>(write(ends[1], bytes.data() + done, bytes.size() - done));
        }
        close(ends[1]);
    });
    std::FILE* stream = fdopen(ends[0], "rb");
    ASSERT_EQ(ReadWholeStream(buffer, stream, size, 0), ReadResult::Read);
    writer.join();
    std::fclose(stream);
    EXPECT_EQ(std::string(buffer, size), bytes);
    std::free(buffer);
}

// The window reads regular files only: a FIFO would keep it waiting for a writer.
TEST(ReadWholeFile, AFifoCannotBeOpened) {
    ScratchFolder folder;
    ASSERT_EQ(mkfifo(folder.Path("fifo").c_str(), 0600), 0);
    char* buffer = nullptr;
    ptrdiff_t size = 0;
    EXPECT_EQ(ReadWholeFile(buffer, folder.Path("fifo").c_str(), size, 1), ReadResult::Unreadable);
}

}  // namespace
