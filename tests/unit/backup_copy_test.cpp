// What a backup copy is on either system: the whole content under the backup's name, in place
// of an earlier backup, and a copy whose write fails changes nothing and leaves nothing.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "backup_copies.h"
#include "fakes/faults.h"
#include "support/test_files.h"

namespace {

TEST(KeepBackupCopy, TheWholeContentTakesTheBackupName) {
    const std::string content = ContentOfEveryByte();
    for (const std::string& earlier : {std::string(), std::string(200000, 'e')}) {
        SCOPED_TRACE(earlier.size());
        ScratchFolder folder;
        const std::string path = folder.Path("t.txt");
        WriteBytes(path, content);
        if (!earlier.empty()) WriteBytes(folder.Path("t.txt~"), earlier);
        EXPECT_EQ(BackupReason(path), 0);
        EXPECT_EQ(ReadBytes(folder.Path("t.txt~")), content);
        EXPECT_EQ(ReadBytes(path), content);
        EXPECT_EQ(folder.Names(), (std::vector<std::string>{"t.txt", "t.txt~"}));
    }
}

// The first block's write and one in the middle of the copy.
TEST(KeepBackupCopy, AFailedWriteLeavesTheEarlierBackupAndNoNewFile) {
    for (int failingWrite : {1, 2}) {
        SCOPED_TRACE(failingWrite);
        ScratchFolder folder;
        const std::string path = folder.Path("t.txt");
        WriteBytes(path, ContentOfEveryByte());
        WriteBytes(folder.Path("t.txt~"), "earlier backup");
        FailStreamWrite(failingWrite);
        EXPECT_EQ(BackupReason(path), ENOSPC);
        DisarmFaults();
        EXPECT_EQ(ReadBytes(folder.Path("t.txt~")), "earlier backup");
        EXPECT_EQ(folder.Names(), (std::vector<std::string>{"t.txt", "t.txt~"}));
    }
}

}  // namespace
