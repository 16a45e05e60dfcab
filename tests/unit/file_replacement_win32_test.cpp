// The Windows half of a file replacement: what a replaced file keeps, how the new file is
// named, and what is written into rather than replaced; and what a backup copy keeps. These run
// under Wine; where Wine's functions differ from Windows' the test says so.
#include "files/file_replacement.h"

#include <windows.h>

#include <io.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <functional>
#include <string>
#include <vector>

#include "backup_copies.h"
#include "fakes/faults.h"
#include "files/file_stream.h"
#include "support/test_files.h"

namespace {

// Writes `content` through a replacement of `path`; the result of the commit, or 0 when the
// replacement cannot begin or the write fails.
int Replace(FileReplacement& replacement, const std::string& path, const std::string& content) {
    if (!BeginFileReplacement(replacement, path.c_str(), "wb")) return 0;
    if (WriteToStream(content.data(), content.size(), replacement.stream) != content.size()) {
        AbandonFileReplacement(replacement);
        return 0;
    }
    return CommitFileReplacement(replacement);
}

DWORD AttributesOf(const std::string& path) { return GetFileAttributesA(path.c_str()); }

std::string NameOf(const std::string& path) { return path.substr(path.find_last_of('\\') + 1); }

bool IsNewFileName(const std::string& name, const std::string& target) {
    const std::string mark = target + ".kestrova-";
    return name.size() == mark.size() + 6 && name.compare(0, mark.size(), mark) == 0;
}

struct RefusedCase {
    const char* name;
    std::function<std::string(const ScratchFolder&)> target;
    int reason;
};

// Wine running as root opens a read-only file for writing; the attribute refuses it still.
const RefusedCase refusedCases[] = {
    {"read-only file",
     [](const ScratchFolder& folder) {
         WriteBytes(folder.Path("t.txt"), "old");
         SetFileAttributesA(folder.Path("t.txt").c_str(), FILE_ATTRIBUTE_READONLY);
         return folder.Path("t.txt");
     },
     EACCES},
    {"missing folder", [](const ScratchFolder& folder) { return folder.Path("no") + "\\t.txt"; },
     ENOENT},
    {"folder",
     [](const ScratchFolder& folder) {
         CreateDirectoryA(folder.Path("sub").c_str(), nullptr);
         return folder.Path("sub");
     },
     EACCES},
};

TEST(FileReplacementWin32, RefusesWhatCannotBeOpenedForWriting) {
    for (const RefusedCase& c : refusedCases) {
        SCOPED_TRACE(c.name);
        ScratchFolder folder;
        const std::string target = c.target(folder);
        const DWORD attributes = AttributesOf(target);
        const std::vector<std::string> names = folder.Names();
        FileReplacement replacement;
        errno = 0;
        EXPECT_EQ(BeginFileReplacement(replacement, target.c_str(), "wb"), 0);
        EXPECT_EQ(errno, c.reason);
        EXPECT_EQ(AttributesOf(target), attributes);
        EXPECT_EQ(folder.Names(), names);
        SetFileAttributesA(target.c_str(), FILE_ATTRIBUTE_NORMAL);
    }
}

// Wine's ReplaceFileW keeps none of the old file's attributes; Windows' keeps them all.
TEST(FileReplacementWin32, KeepsTheHiddenAttribute) {
    ScratchFolder folder;
    const std::string path = folder.Path("t.txt");
    WriteBytes(path, "old");
    SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_HIDDEN);
    FileReplacement replacement;
    ASSERT_EQ(Replace(replacement, path, "new"), 1);
    EXPECT_EQ(replacement.kind, ReplacementKind::Rename);
    EXPECT_EQ(ReadBytes(path), "new");
    EXPECT_NE(AttributesOf(path) & FILE_ATTRIBUTE_HIDDEN, 0u);
    EXPECT_EQ(folder.Names(), std::vector<std::string>{"t.txt"});
}

// ReplaceFileW, on Windows as on Wine, gives the name a new file; the other link would keep
// the old text.
TEST(FileReplacementWin32, AHardLinkedFileIsOverwrittenInPlace) {
    ScratchFolder folder;
    WriteBytes(folder.Path("a.txt"), "old content");
    ASSERT_TRUE(
        CreateHardLinkA(folder.Path("b.txt").c_str(), folder.Path("a.txt").c_str(), nullptr));
    FileReplacement replacement;
    ASSERT_EQ(Replace(replacement, folder.Path("a.txt"), "new"), 1);
    EXPECT_EQ(replacement.kind, ReplacementKind::CopyInPlace);
    EXPECT_EQ(ReadBytes(folder.Path("a.txt")), "new");
    EXPECT_EQ(ReadBytes(folder.Path("b.txt")), "new");
    EXPECT_EQ(folder.Names(), (std::vector<std::string>{"a.txt", "b.txt"}));
}

// A program that holds the file open without sharing its deletion makes ReplaceFileW fail
// with the old file in place (on Wine with a sharing violation, on Windows with
// ERROR_UNABLE_TO_REMOVE_REPLACED); the content still arrives.
TEST(FileReplacementWin32, AFileHeldOpenIsOverwrittenInPlace) {
    ScratchFolder folder;
    const std::string path = folder.Path("t.txt");
    WriteBytes(path, "old content");
    HANDLE holder = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(holder, INVALID_HANDLE_VALUE);
    FileReplacement replacement;
    EXPECT_EQ(Replace(replacement, path, "new"), 1);
    CloseHandle(holder);
    EXPECT_EQ(ReadBytes(path), "new");
    EXPECT_EQ(folder.Names(), std::vector<std::string>{"t.txt"});
}

// An in-place copy that fails once the old file is being written keeps the new file, the one
// whole copy of the content.
TEST(FileReplacementWin32, AFailedCopyInPlaceKeepsTheNewFile) {
    ScratchFolder folder;
    WriteBytes(folder.Path("a.txt"), "old content");
    ASSERT_TRUE(
        CreateHardLinkA(folder.Path("b.txt").c_str(), folder.Path("a.txt").c_str(), nullptr));
    FileReplacement replacement;
    FailStreamWrite(2);
    EXPECT_EQ(Replace(replacement, folder.Path("a.txt"), "new content"), 0);
    DisarmFaults();
    ASSERT_TRUE(replacement.newFileKept);
    EXPECT_EQ(ReadBytes(replacement.newPath), "new content");
    EXPECT_EQ(folder.Names().size(), 3u);
}

TEST(FileReplacementWin32, TheNewFileIsNamedAfterTheTargetAndGoesOnFailure) {
    for (FaultPoint point :
         {FaultPoint::StreamWrite, FaultPoint::StreamClose, FaultPoint::FileReplace}) {
        SCOPED_TRACE(static_cast<int>(point));
        ScratchFolder folder;
        const std::string path = folder.Path("t.txt");
        WriteBytes(path, "old content");
        FileReplacement replacement;
        ASSERT_EQ(BeginFileReplacement(replacement, path.c_str(), "wb"), 1);
        std::vector<std::string> names = folder.Names();
        ASSERT_EQ(names.size(), 2u);
        EXPECT_TRUE(IsNewFileName(names[1], "t.txt")) << names[1];
        EXPECT_EQ(replacement.newPath, folder.Path(names[1]));

        FailAt(point, 1);
        errno = EINVAL;
        bool written = WriteToStream("new content", 11, replacement.stream) == 11;
        if (written) {
            EXPECT_EQ(CommitFileReplacement(replacement), 0);
            // A refused close is played as a full disk; a refused replacement has no reason.
            EXPECT_EQ(errno, point == FaultPoint::StreamClose ? ENOSPC : 0);
        } else {
            AbandonFileReplacement(replacement);
        }
        DisarmFaults();
        EXPECT_FALSE(replacement.newFileKept);
        EXPECT_EQ(ReadBytes(path), "old content");
        EXPECT_EQ(folder.Names(), std::vector<std::string>{"t.txt"});
    }
}

// A long result written as kestrova-cli writes one, a piece at a time, each flushed to the
// system and its write-back asked for; the thread that flushes behind the writes may still be
// at work when the replacement ends.
struct LongResultCase {
    const char* name;
    bool commit;            // else abandoned after the last piece
    bool flushBehindFails;  // the first flush behind the writes is refused, as by a full disk
};

const LongResultCase longResultCases[] = {
    {"committed", true, false},
    {"abandoned", false, false},
    {"committed after a flush behind the writes failed", true, true},
};

TEST(FileReplacementWin32, ALongResultIsFlushedBehindItsWrites) {
    // Three times the bytes after which a flush is asked for, and more.
    constexpr size_t pieceBytes = size_t{1} << 20;
    constexpr int pieces = 13;
    for (const LongResultCase& c : longResultCases) {
        SCOPED_TRACE(c.name);
        ScratchFolder folder;
        const std::string path = folder.Path("t.txt");
        WriteBytes(path, "old content");
        std::string content;
        for (int i = 0; i < pieces; ++i)
            content += std::string(pieceBytes, static_cast<char>('a' + i));
        FailAt(FaultPoint::WriteBack, c.flushBehindFails ? 1 : 0);
        FileReplacement replacement;
        ASSERT_EQ(BeginFileReplacement(replacement, path.c_str(), "wb"), 1);
        for (int i = 0; i < pieces; ++i) {
            ASSERT_EQ(
                WriteToStream(content.data() + i * pieceBytes, pieceBytes, replacement.stream),
                pieceBytes);
            ASSERT_EQ(std::fflush(replacement.stream), 0);
            StartWriteBack(replacement);
        }
        int committed = 0;
        if (c.commit) {
            errno = 0;
            committed = CommitFileReplacement(replacement);
        } else {
            AbandonFileReplacement(replacement);
        }
        // The first flush is asked for once 4 MiB are written, and found the thread idle.
        EXPECT_GE(OccurrencesOf(FaultPoint::WriteBack), 1);
        DisarmFaults();
        const bool replaced = c.commit && !c.flushBehindFails;
        EXPECT_EQ(committed, replaced ? 1 : 0);
        if (c.flushBehindFails) {
            EXPECT_EQ(errno, ENOSPC);
        }
        EXPECT_EQ(ReadBytes(path), replaced ? content : "old content");
        EXPECT_EQ(folder.Names(), std::vector<std::string>{"t.txt"});
    }
}

// What a console control handler does when the program is interrupted while writing: the
// new file goes as soon as it is closed, though it was open when it was removed.
TEST(FileReplacementWin32, AnInterruptedWriteLeavesNothing) {
    ScratchFolder folder;
    const std::string path = folder.Path("t.txt");
    WriteBytes(path, "old content");
    FileReplacement replacement;
    ASSERT_EQ(BeginFileReplacement(replacement, path.c_str(), "wb"), 1);
    ASSERT_EQ(WriteToStream("new content", 11, replacement.stream), 11u);
    RemoveUnfinishedReplacement();
    std::fclose(replacement.stream);
    EXPECT_EQ(ReadBytes(path), "old content");
    EXPECT_EQ(folder.Names(), std::vector<std::string>{"t.txt"});
}

// A folder of 250 characters: the new file's path passes MAX_PATH, so it is reached through
// "\\?\" (GetTempFileNameA refuses such a folder). A name of 250 characters: the new file's
// name is cut to stay within 255.
TEST(FileReplacementWin32, LongFoldersAndNamesAreWritten) {
    ScratchFolder folder;
    const std::string folderName(250 - folder.Directory().size(), 'f');
    const std::string longFolder = folder.Path(folderName);
    const std::wstring wideFolder = L"\\\\?\\" + std::wstring(longFolder.begin(), longFolder.end());
    ASSERT_TRUE(CreateDirectoryW(wideFolder.c_str(), nullptr));
    const std::string longName(250, 'n');
    for (const std::string& path : {longFolder + "\\t.txt", folder.Path(longName)}) {
        SCOPED_TRACE(path);
        WriteBytes(path, "old content");
        FileReplacement replacement;
        ASSERT_EQ(BeginFileReplacement(replacement, path.c_str(), "wb"), 1);
        const std::string newName = NameOf(replacement.newPath);
        ASSERT_GT(newName.size(), 16u);
        EXPECT_LE(newName.size(), 255u);
        EXPECT_EQ(newName.compare(newName.size() - 16, 10, ".kestrova-"), 0) << newName;
        ASSERT_EQ(WriteToStream("new", 3, replacement.stream), 3u);
        EXPECT_EQ(CommitFileReplacement(replacement), 1);
        EXPECT_EQ(ReadBytes(path), "new");
    }
    EXPECT_EQ(folder.Names(), (std::vector<std::string>{folderName, longName}));
}

// A device is written into: nothing is made beside it, and it is not replaced.
TEST(FileReplacementWin32, DevicesAreWrittenInto) {
    ScratchFolder folder;
    for (const std::string& path : {std::string("NUL"), folder.Path("NUL")}) {
        SCOPED_TRACE(path);
        FileReplacement replacement;
        EXPECT_EQ(Replace(replacement, path, "new content"), 1);
        EXPECT_EQ(replacement.kind, ReplacementKind::Direct);
        EXPECT_STREQ(replacement.newPath, "");
    }
    EXPECT_TRUE(folder.Names().empty());
}

// Wine run as root creates files in a read-only folder, where Windows refuses by the
// folder's permissions; the test needs a folder that refuses.
TEST(FileReplacementWin32, AFileInAFolderThatTakesNoFileIsCopiedInPlace) {
    ScratchFolder folder;
    const std::string sub = folder.Path("sub");
    ASSERT_TRUE(CreateDirectoryA(sub.c_str(), nullptr));
    WriteBytes(sub + "\\t.txt", "old content");
    SetFileAttributesA(sub.c_str(), FILE_ATTRIBUTE_READONLY);
    HANDLE probe = CreateFileA((sub + "\\probe").c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                               FILE_FLAG_DELETE_ON_CLOSE, nullptr);
    if (probe != INVALID_HANDLE_VALUE) {
        CloseHandle(probe);
        SetFileAttributesA(sub.c_str(), FILE_ATTRIBUTE_NORMAL);
        GTEST_SKIP() << "this folder takes new files despite its read-only attribute";
    }
    FileReplacement replacement;
    EXPECT_EQ(Replace(replacement, sub + "\\t.txt", "new"), 1);
    EXPECT_EQ(replacement.kind, ReplacementKind::CopyInPlace);
    SetFileAttributesA(sub.c_str(), FILE_ATTRIBUTE_NORMAL);
    EXPECT_EQ(ReadBytes(sub + "\\t.txt"), "new");
    EXPECT_EQ(folder.Names(), std::vector<std::string>{"sub"});
}

struct ChangedMeanwhileCase {
    const char* name;
    std::function<void(const std::string&)> change;
    const char* left;  // what the target holds after the refused commit
};

const ChangedMeanwhileCase changedMeanwhileCases[] = {
    {"appended to",
     [](const std::string& path) {
         HANDLE other = CreateFileA(path.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ, nullptr,
                                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
         DWORD written = 0;
         WriteFile(other, " and more", 9, &written, nullptr);
         CloseHandle(other);
     },
     "old content and more"},
    // Under Wine the move also changes the held file's change time, so that both checks
    // refuse it there.
    {"moved away, another file in its place",
     [](const std::string& path) {
         MoveFileA(path.c_str(), (path + ".moved").c_str());
         WriteBytes(path, "another file");
     },
     "another file"},
};

// A file changed between its reading and its rewriting keeps the change; the result waits
// beside it for the user to take.
TEST(FileReplacementWin32, AHeldFileChangedMeanwhileIsNotWritten) {
    for (const ChangedMeanwhileCase& c : changedMeanwhileCases) {
        SCOPED_TRACE(c.name);
        ScratchFolder folder;
        const std::string path = folder.Path("t.txt");
        WriteBytes(path, "old content");
        HeldFile file;
        ASSERT_EQ(OpenHeldFile(file, path.c_str()), 1);
        FileReplacement replacement;
        ASSERT_EQ(BeginHeldFileReplacement(replacement, file, "wb"), 1);
        ASSERT_EQ(WriteToStream("new", 3, replacement.stream), 3u);
        c.change(path);
        errno = EINVAL;
        EXPECT_EQ(CommitFileReplacement(replacement), 0);
        EXPECT_EQ(errno, 0);
        EXPECT_TRUE(replacement.changedMeanwhile);
        EXPECT_TRUE(replacement.newFileKept);
        CloseHeldFile(file);
        EXPECT_EQ(ReadBytes(path), c.left);
        EXPECT_EQ(ReadBytes(replacement.newPath), "new");
    }
}

// The time of the file's last write, in 100-nanosecond steps since 1601.
ULONGLONG LastWriteTimeOf(const std::string& path) {
    WIN32_FILE_ATTRIBUTE_DATA data;
    if (!GetFileAttributesExA(path.c_str(), GetFileExInfoStandard, &data)) return 0;
    return ULONGLONG{data.ftLastWriteTime.dwHighDateTime} << 32 |
           data.ftLastWriteTime.dwLowDateTime;
}

TEST(KeepBackupCopyWin32, TheBackupHasTheOriginalsLastWriteTime) {
    ScratchFolder folder;
    const std::string path = folder.Path("t.txt");
    WriteBytes(path, "old");
    // 9 September 2001, 01:46:40 UTC.
    const ULONGLONG written = 0x01c138c78d5d8000;
    const FILETIME writtenTime = {static_cast<DWORD>(written), static_cast<DWORD>(written >> 32)};
    HANDLE original = CreateFileA(path.c_str(), FILE_WRITE_ATTRIBUTES, 0, nullptr, OPEN_EXISTING,
                                  FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_TRUE(SetFileTime(original, nullptr, nullptr, &writtenTime));
    CloseHandle(original);
    EXPECT_EQ(BackupReason(path), 0);
    EXPECT_EQ(LastWriteTimeOf(folder.Path("t.txt~")), written);
}

struct BackupAttributesCase {
    DWORD original;
    DWORD backup;  // of the hidden, system, read-only and archive attributes
};

// Never read-only, so that the next backup can replace it; always to be archived, as a new
// file is. The not-indexed attribute is kept too, but Wine keeps it on no file.
const BackupAttributesCase backupAttributesCases[] = {
    {FILE_ATTRIBUTE_NORMAL, FILE_ATTRIBUTE_ARCHIVE},
    {FILE_ATTRIBUTE_HIDDEN, FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_ARCHIVE},
    {FILE_ATTRIBUTE_SYSTEM, FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE},
    {FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN,
     FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_ARCHIVE},
};

TEST(KeepBackupCopyWin32, TheBackupHasTheOriginalsAttributesButReadOnly) {
    constexpr DWORD compared = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM |
                               FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_ARCHIVE;
    for (const BackupAttributesCase& c : backupAttributesCases) {
        SCOPED_TRACE(c.original);
        ScratchFolder folder;
        const std::string path = folder.Path("t.txt");
        WriteBytes(path, "old");
        ASSERT_TRUE(SetFileAttributesA(path.c_str(), c.original));
        EXPECT_EQ(BackupReason(path), 0);
        EXPECT_EQ(AttributesOf(folder.Path("t.txt~")) & compared, c.backup);
        EXPECT_EQ(AttributesOf(path) & FILE_ATTRIBUTE_READONLY,
                  c.original & FILE_ATTRIBUTE_READONLY);
        SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_NORMAL);
    }
}

struct RefusedBackupCase {
    const char* name;
    std::function<void(const ScratchFolder&)> prepare;
    const char* original;
    const char* suffix;
    int reason;
};

const RefusedBackupCase refusedBackupCases[] = {
    {"a folder at the backup name",
     [](const ScratchFolder& folder) { CreateDirectoryA(folder.Path("t.txt~").c_str(), nullptr); },
     "t.txt", "~", EISDIR},
    // Windows' MoveFileExW refuses to replace it; Wine's would.
    {"a read-only earlier backup",
     [](const ScratchFolder& folder) {
         WriteBytes(folder.Path("t.txt~"), "kept by its user");
         SetFileAttributesA(folder.Path("t.txt~").c_str(), FILE_ATTRIBUTE_READONLY);
     },
     "t.txt", "~", EACCES},
    {"the original's other name at the backup name",
     [](const ScratchFolder& folder) {
         CreateHardLinkA(folder.Path("t.txt~").c_str(), folder.Path("t.txt").c_str(), nullptr);
     },
     "t.txt", "~", EINVAL},
    {"a device's name as the backup name",
     [](const ScratchFolder& folder) { WriteBytes(folder.Path("NU"), "old"); }, "NU", "L", EINVAL},
    {"a device as the original", [](const ScratchFolder&) {}, "NUL", "~", EINVAL},
    {"a folder as the original",
     [](const ScratchFolder& folder) { CreateDirectoryA(folder.Path("sub").c_str(), nullptr); },
     "sub", "~", EISDIR},
};

TEST(KeepBackupCopyWin32, RefusesWhatItCannotCopyOrMustNotReplace) {
    for (const RefusedBackupCase& c : refusedBackupCases) {
        SCOPED_TRACE(c.name);
        ScratchFolder folder;
        WriteBytes(folder.Path("t.txt"), "old");
        c.prepare(folder);
        const std::string backup = folder.Path(std::string(c.original) + c.suffix);
        const std::vector<std::string> names = folder.Names();
        const DWORD attributes = AttributesOf(backup);
        EXPECT_EQ(BackupReason(folder.Path(c.original), c.suffix), c.reason);
        EXPECT_EQ(folder.Names(), names);
        EXPECT_EQ(AttributesOf(backup), attributes);
        SetFileAttributesA(folder.Path("t.txt~").c_str(), FILE_ATTRIBUTE_NORMAL);
    }
}

// The held file's handle is where its reading left it, at the end; the copy is still whole.
// A backup name that holds the spared file (the mapper) is left to it.
TEST(KeepBackupCopyWin32, CopiesAFileReadToItsEndAndSparesTheMapper) {
    ScratchFolder folder;
    const std::string path = folder.Path("t.txt");
    WriteBytes(path, "old content");
    WriteBytes(folder.Path("t.txt.bak"), "rules");
    HeldFile original;
    ASSERT_EQ(OpenHeldFile(original, path.c_str()), 1);
    char read[32];
    ASSERT_EQ(_read(original.descriptor, read, sizeof read), 11);
    HeldFile mapper;
    ASSERT_EQ(OpenHeldFile(mapper, folder.Path("t.txt.bak").c_str()), 1);
    EXPECT_EQ(KeepBackupCopy(original, ".bak", &mapper.identity), 2);
    EXPECT_EQ(KeepBackupCopy(original, "~", &mapper.identity), 1);
    CloseHeldFile(mapper);
    CloseHeldFile(original);
    EXPECT_EQ(ReadBytes(folder.Path("t.txt~")), "old content");
    EXPECT_EQ(ReadBytes(folder.Path("t.txt.bak")), "rules");
    EXPECT_EQ(folder.Names(), (std::vector<std::string>{"t.txt", "t.txt.bak", "t.txt~"}));
}

}  // namespace
