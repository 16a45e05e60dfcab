/*
 * Checks reading whole files into heap buffers and writing them back without losing data. Reads
 * are tested for exact bytes and for outputs left alone on failure. Writes are tested by making
 * single steps fail and then looking at the old content and at every name in the scratch folder,
 * so that a stray temporary file fails the test too. A held file ties the two together: it is
 * read, kept, written back only if unchanged, and then closed.
 */
#include "files/target_transfer.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "fakes/faults.h"
#include "support/test_files.h"

#ifndef _WIN32
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace {

struct ReadCase {
    const char* name;
    std::string content;
    int addTerminator;
    // The size that ReadWholeFile reports, which includes the added terminator: three bytes read
    // with addTerminator set give 4.
    ptrdiff_t size;
};

// Contents with a NUL inside are built with an explicit length, since a plain literal would end at
// the NUL. The third row holds carriage returns, a NUL and 0x1A, which a stream opened in text
// mode on Windows would alter or stop at.
const ReadCase readCases[] = {
    {"empty without terminator", "", 0, 0},
    {"empty with terminator", "", 1, 1},
    {"bytes pass unchanged", std::string("a\r\nb\n\r\0\x1a\xff", 9), 0, 9},
    {"terminator added", std::string("x\0y", 3), 1, 4},
};

TEST(ReadWholeFile, ReadsEveryByte) {
    for (const ReadCase& c : readCases) {
        SCOPED_TRACE(c.name);
        ScratchFolder folder;
        WriteBytes(folder.Path("f"), c.content);
        char* buffer = nullptr;
        ptrdiff_t size = -1;
        ASSERT_EQ(ReadWholeFile(buffer, folder.Path("f").c_str(), size, c.addTerminator),
                  ReadResult::Read);
        // Holds for the empty file without terminator too: a size of 0 still comes with a buffer.
        ASSERT_NE(buffer, nullptr);
        EXPECT_EQ(size, c.size);
        EXPECT_EQ(std::string(buffer, c.content.size()), c.content);
        if (c.addTerminator) {
            EXPECT_EQ(buffer[size - 1], '\0');
        }
        // The buffer belongs to the caller and is released with free.
        std::free(buffer);
    }
}

TEST(ReadWholeFile, MissingFileOrFolderCannotBeOpened) {
    ScratchFolder folder;
    std::filesystem::create_directory(folder.Path("sub"));
    for (const std::string& path : {folder.Path("missing"), folder.Path("sub")}) {
        // A recognizable address and size show that a failed open leaves both outputs as the
        // caller had them.
        char sentinel = 0;
        char* buffer = &sentinel;
        ptrdiff_t size = 77;
        EXPECT_EQ(ReadWholeFile(buffer, path.c_str(), size, 1), ReadResult::Unreadable);
        EXPECT_EQ(buffer, &sentinel);
        EXPECT_EQ(size, 77);
    }
}

TEST(ReadWholeFile, RefusedMemoryGivesNoBuffer) {
    ScratchFolder folder;
    WriteBytes(folder.Path("f"), "abc");
    char* buffer = nullptr;
    ptrdiff_t size = 0;
    RefuseHeapRequest(1);
    EXPECT_EQ(ReadWholeFile(buffer, folder.Path("f").c_str(), size, 1), ReadResult::NoMemory);
    RefuseHeapRequest(0);
    EXPECT_EQ(buffer, nullptr);
}

TEST(WriteWholeFile, CreatesOrReplacesWithExactlyTheBytes) {
    ScratchFolder folder;
    const std::string path = folder.Path("t.txt");
    const std::string bytes("one\r\ntwo\0", 9);
    EXPECT_EQ(WriteWholeFile(path.c_str(), 9, bytes.data()), 1);
    EXPECT_EQ(ReadBytes(path), bytes);

    // Much longer than what follows, so any of the old content left behind the new bytes would
    // show in the comparison.
    WriteBytes(path, std::string(5000, 'o'));
    EXPECT_EQ(WriteWholeFile(path.c_str(), 3, "new"), 1);
    EXPECT_EQ(ReadBytes(path), "new");

    EXPECT_EQ(WriteWholeFile(path.c_str(), 0, ""), 1);
    EXPECT_EQ(ReadBytes(path), "");
    EXPECT_EQ(folder.Names(), std::vector<std::string>{"t.txt"});
}

// A write or close that fails, as on a full disk, leaves the old file whole and nothing else:
// a file that is renamed over, and one with a second link, which is overwritten in place.
TEST(WriteWholeFile, FailureLeavesTheOldFileWhole) {
    for (bool linked : {false, true}) {
        // Each fault is tried on a single file and on one with a second link, six combinations in
        // all, each in a fresh folder.
        for (FaultPoint point :
             {FaultPoint::StreamWrite, FaultPoint::StreamClose, FaultPoint::FileReplace}) {
            SCOPED_TRACE(testing::Message()
                         << static_cast<int>(point) << (linked ? " linked" : ""));
            ScratchFolder folder;
            const std::string path = folder.Path("t.txt");
            WriteBytes(path, "old content");
            std::vector<std::string> names{"t.txt"};
            if (linked) {
                std::filesystem::create_hard_link(path, folder.Path("u.txt"));
                names.push_back("u.txt");
            }
            // Left uninitialized on purpose of the check below: WriteWholeFile itself has to store
            // an empty string when it keeps no result.
            char keptPath[replacementPathSize];
            FailAt(point, 1);
            EXPECT_EQ(WriteWholeFile(path.c_str(), 11, "new content", keptPath), 0);
            DisarmFaults();
            EXPECT_STREQ(keptPath, "");
            EXPECT_EQ(ReadBytes(path), "old content");
            EXPECT_EQ(folder.Names(), names);
        }
    }
}

// The window's target is written back only while it is the file that was read, as it was
// read: appended to meanwhile, as by another program, it is left alone and the result is kept
// beside it, whether it would have been renamed over or, with a second link, overwritten.
TEST(WriteHeldFile, AFileChangedSinceItWasReadIsLeftAndTheResultKept) {
    for (bool linked : {false, true}) {
        SCOPED_TRACE(linked ? "linked" : "single");
        ScratchFolder folder;
        const std::string path = folder.Path("t.txt");
        WriteBytes(path, "old");
        if (linked) std::filesystem::create_hard_link(path, folder.Path("u.txt"));
        HeldFile file;
        char* buffer = nullptr;
        ptrdiff_t size = 0;
        // The buffer is freed at once, but the HeldFile has to stay open until after
        // WriteHeldFile, which compares the file with what was read.
        ASSERT_EQ(ReadHeldFile(buffer, file, path.c_str(), size, 0), ReadResult::Read);
        std::free(buffer);
        // The stream is a temporary, so it is flushed and closed at the end of this statement,
        // before the write-back looks at the file.
        std::ofstream(path, std::ios::binary | std::ios::app) << " and more";
        char keptPath[replacementPathSize];
        EXPECT_EQ(WriteHeldFile(file, 3, "new", keptPath), 0);
        CloseHeldFile(file);
        EXPECT_EQ(ReadBytes(path), "old and more");
        // An assertion that stops the test, because the path is opened on the next line.
        ASSERT_STRNE(keptPath, "");
        EXPECT_EQ(ReadBytes(keptPath), "new");
        // The target and the kept result, and with a second link also u.txt.
        EXPECT_EQ(folder.Names().size(), linked ? 3u : 2u);
    }
}

TEST(WriteWholeFile, MissingFolderCannotBeWritten) {
    ScratchFolder folder;
    // Directory() ends with the platform's separator, so its last character can be used to build a
    // path through folders that do not exist.
    const char separator = folder.Directory().back();
    const std::string path = folder.Path("no") + separator + "such" + separator + "t.txt";
    EXPECT_EQ(WriteWholeFile(path.c_str(), 1, "x"), 0);
    EXPECT_TRUE(folder.Names().empty());
}

#ifndef _WIN32
TEST(WriteWholeFile, KeepsALinkAndThePermissions) {
    ScratchFolder folder;
    const std::string real = folder.Path("real.txt");
    const std::string link = folder.Path("link.txt");
    WriteBytes(real, "old");
    // Set explicitly, so that the expected mode does not depend on the umask under which the test
    // runs.
    chmod(real.c_str(), 0640);
    ASSERT_EQ(symlink(real.c_str(), link.c_str()), 0);

    EXPECT_EQ(WriteWholeFile(link.c_str(), 3, "new"), 1);
    EXPECT_TRUE(std::filesystem::is_symlink(link));
    EXPECT_EQ(ReadBytes(real), "new");
    struct stat status;
    ASSERT_EQ(stat(real.c_str(), &status), 0);
    // The mask drops the file-type bits of st_mode and keeps the permission bits.
    EXPECT_EQ(status.st_mode & 07777, 0640u);
    EXPECT_EQ(folder.Names(), (std::vector<std::string>{"link.txt", "real.txt"}));
}
#endif

}  // namespace
