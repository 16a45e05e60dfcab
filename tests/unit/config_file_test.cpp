#include "window/config_file.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <string>

#include "common/paths.h"
#include "fakes/fake_window.h"
#include "fakes/faults.h"
#include "support/test_files.h"
#include "window/settings.h"

namespace {

// The name is appended directly, so ModuleDirectory has to end the directory with a separator.
std::string ConfPath() {
    char directory[300] = {};
    ModuleDirectory(directory);
    return std::string(directory) + "conf";
}

// Four bytes, lowest first: -12 becomes F4 FF FF FF. The shifts work on the unsigned value, so
// negative numbers keep their bit pattern.
std::string Number(int32_t value) {
    uint32_t bits = static_cast<uint32_t>(value);
    return {static_cast<char>(bits), static_cast<char>(bits >> 8), static_cast<char>(bits >> 16),
            static_cast<char>(bits >> 24)};
}

std::string Text(const std::string& text) { return text + '\0'; }

// A conf file field by field: 1 to 12 here, then left, top and extra width.
struct ConfFile {
    // These values differ from the built-in defaults, such as "ed.exe" against "notepad.exe", so a
    // load that fell back to the defaults cannot pass for one that read the file.
    int32_t useCustomEditor = 0;
    std::string commandLineTemplate = "-f %m", editorName = "ed.exe";
    int32_t editorFilterIndex = 2;
    std::string editorDir = "C:\\Tools\\", mapperName = "m.n2n";
    int32_t mapperFilterIndex = 1;
    std::string mapperDir = "C:\\Maps\\";
    int32_t clipboardMode = 0;
    std::string targetName = "t.txt";
    int32_t targetFilterIndex = 2;
    std::string targetDir = "D:\\Texts\\";
    int32_t left = -12, top = 34, extraWidth = 56;

    // The bytes up to and including field 12.
    std::string UpToTarget() const {
        // The order of the terms is the file's layout. There are no lengths or tags, so one field
        // out of place shifts all that follow.
        return Number(useCustomEditor) + Text(commandLineTemplate) + Text(editorName) +
               Number(editorFilterIndex) + Text(editorDir) + Text(mapperName) +
               Number(mapperFilterIndex) + Text(mapperDir) + Number(clipboardMode) +
               Text(targetName) + Number(targetFilterIndex) + Text(targetDir);
    }
    std::string Bytes() const {
        return UpToTarget() + Number(left) + Number(top) + Number(extraWidth);
    }
};

class ConfigFile : public testing::Test {
protected:
    // Also called in the middle of tests, to start each round of a loop afresh. It uses remove_all
    // because one test puts a directory at the path. Settings is zeroed so that values seen after
    // a load come from that load.
    void SetUp() override {
        std::filesystem::remove_all(ConfPath());
        ResetFakeWindow();
        std::memset(&Settings, 0, sizeof Settings);
    }
    void TearDown() override { std::filesystem::remove_all(ConfPath()); }

    // Loads `bytes` as conf and checks that it was taken as corrupt.
    void ExpectCorrupt(const std::string& bytes) {
        // Drops the message boxes of earlier calls, since exactly one is expected below.
        SetUp();
        WriteBytes(ConfPath(), bytes);
        LoadSettings();
        // Guards the indexing that follows. A failure here leaves only this helper, and the
        // calling test goes on.
        ASSERT_EQ(fakeWindow.messageBoxes.size(), 1u);
        EXPECT_EQ(fakeWindow.messageBoxes[0].text,
                  "The default configuration will be used, \r\nbecause the configuration file is "
                  "corrupted.");
        EXPECT_EQ(fakeWindow.messageBoxes[0].caption, "Kestrova Error");
        EXPECT_STREQ(Settings.mapperName, "example1.n2n");
        EXPECT_STREQ(Settings.editorName, "notepad.exe");
        EXPECT_EQ(Settings.useCustomEditor, 1);
        // Holds even for a file whose clipboard field was read before the damage was found.
        EXPECT_FALSE(fakeWindow.targetIsClipboard);
        EXPECT_TRUE(fakeWindow.moves.empty());
    }
};

TEST_F(ConfigFile, MissingFileGivesTheDefaultsSilently) {
    // Set beforehand to show that a missing file leaves the mode alone, whereas a corrupt one
    // switches to file mode.
    fakeWindow.targetIsClipboard = true;
    LoadSettings();
    EXPECT_TRUE(fakeWindow.messageBoxes.empty());
    EXPECT_STREQ(Settings.targetName, "sample.txt");
    EXPECT_TRUE(fakeWindow.targetIsClipboard);
    EXPECT_TRUE(fakeWindow.moves.empty());
}

TEST_F(ConfigFile, LoadsEveryFieldAndMovesTheWindow) {
    ConfFile conf;
    WriteBytes(ConfPath(), conf.Bytes());
    LoadSettings();
    EXPECT_TRUE(fakeWindow.messageBoxes.empty());
    EXPECT_EQ(Settings.useCustomEditor, 0);
    EXPECT_STREQ(Settings.commandLineTemplate, "-f %m");
    EXPECT_STREQ(Settings.editorName, "ed.exe");
    EXPECT_EQ(Settings.editorFilterIndex, 2);
    EXPECT_STREQ(Settings.editorDir, "C:\\Tools\\");
    EXPECT_STREQ(Settings.mapperName, "m.n2n");
    EXPECT_EQ(Settings.mapperFilterIndex, 1);
    EXPECT_STREQ(Settings.mapperDir, "C:\\Maps\\");
    EXPECT_STREQ(Settings.targetName, "t.txt");
    EXPECT_EQ(Settings.targetFilterIndex, 2);
    EXPECT_STREQ(Settings.targetDir, "D:\\Texts\\");
    EXPECT_FALSE(fakeWindow.targetIsClipboard);
    // Left and top are applied as stored, even off every screen; the window is widened.
    ASSERT_EQ(fakeWindow.moves.size(), 1u);
    EXPECT_EQ(fakeWindow.moves[0].left, -12);
    EXPECT_EQ(fakeWindow.moves[0].top, 34);
    EXPECT_EQ(fakeWindow.moves[0].width, fakeWindow.width + 56);
    EXPECT_EQ(fakeWindow.moves[0].height, fakeWindow.height);
}

TEST_F(ConfigFile, HugeExtraWidthIsClampedNotWrapped) {
    ConfFile conf;
    // Adding this to the fake window's own width would overflow 32 bits; the sum has to stop at
    // INT32_MAX.
    conf.extraWidth = INT32_MAX;
    WriteBytes(ConfPath(), conf.Bytes());
    LoadSettings();
    ASSERT_EQ(fakeWindow.moves.size(), 1u);
    EXPECT_EQ(fakeWindow.moves[0].width, INT32_MAX);
}

TEST_F(ConfigFile, SavesTheExactBytes) {
    ConfFile conf;
    // The surplus bytes must neither make the file corrupt nor survive the save, which replaces
    // the whole content.
    WriteBytes(ConfPath(), conf.Bytes() + "bytes after the last field");
    LoadSettings();
    Settings.windowLeft = conf.left;
    Settings.windowTop = conf.top;
    fakeWindow.extraWidth = conf.extraWidth;
    SaveSettings();
    EXPECT_TRUE(fakeWindow.messageBoxes.empty());
    EXPECT_EQ(ReadBytes(ConfPath()), conf.Bytes());
}

struct StoredNameCase {
    const char* name;
    std::string stored;  // the bytes of the field in conf
    std::string kept;    // the name in the settings
};

// A name the code page holds is stored in it, byte for byte as earlier versions stored it;
// one it cannot hold follows the mark "*" in UTF-8, which no file name holds, so that an
// earlier version finds a name that fails to open. Under Wine the code page is 1252; in the
// native tests it is ISO 8859-1.
const StoredNameCase storedNameCases[] = {
    {"in the code page", "C:\\Maps\\", "C:\\Maps\\"},
    {"beyond the code page", "*C:\\\xD0\xBF\xD1\x80\xD0\xB0\xD0\xB2\xD0\xB8\xD0\xBB\xD0\xB0\\",
     "C:\\\xD0\xBF\xD1\x80\xD0\xB0\xD0\xB2\xD0\xB8\xD0\xBB\xD0\xB0\\"},
    {"a letter of the code page", "C:\\Caf\xE9\\", "C:\\Caf\xC3\xA9\\"},
};

TEST_F(ConfigFile, NamesKeepTheirBytesAndComeBackWhole) {
    for (const StoredNameCase& c : storedNameCases) {
        SCOPED_TRACE(c.name);
        SetUp();
        ConfFile conf;
        // One stored form goes into two directory fields, so the conversion is checked at more
        // than one place in the file.
        conf.mapperDir = conf.targetDir = c.stored;
        WriteBytes(ConfPath(), conf.Bytes());
        LoadSettings();
        EXPECT_TRUE(fakeWindow.messageBoxes.empty());
        EXPECT_EQ(Settings.mapperDir, c.kept);
        EXPECT_EQ(Settings.targetDir, c.kept);
        Settings.windowLeft = conf.left;
        Settings.windowTop = conf.top;
        fakeWindow.extraWidth = conf.extraWidth;
        SaveSettings();
        EXPECT_EQ(ReadBytes(ConfPath()), conf.Bytes());
    }
}

// Eight numbers of 4 bytes make 32, and seven empty texts add one NUL each: 32 + 7 = 39.
TEST_F(ConfigFile, EmptyTextsMakeA39ByteFile) {
    Settings.useCustomEditor = 1;
    SaveSettings();
    // The explicit length keeps the zero bytes, at which a plain literal would end.
    EXPECT_EQ(ReadBytes(ConfPath()), std::string("\1\0\0\0", 4) + std::string(35, '\0'));
    LoadSettings();
    EXPECT_TRUE(fakeWindow.messageBoxes.empty());
    EXPECT_STREQ(Settings.mapperDir, "");
}

// A text holds at most 259 bytes and its NUL, so the file is 32 + 7 * 260 = 1852 bytes.
TEST_F(ConfigFile, LongestTextsMakeA1852ByteFileThatLoadsBack) {
    const std::string longest(259, 'x');
    ConfFile conf;
    conf.commandLineTemplate = conf.editorName = conf.editorDir = conf.mapperName = conf.mapperDir =
        conf.targetName = conf.targetDir = longest;
    WriteBytes(ConfPath(), conf.Bytes());
    LoadSettings();
    EXPECT_TRUE(fakeWindow.messageBoxes.empty());
    EXPECT_EQ(Settings.targetDir, longest);
    Settings.windowLeft = conf.left;
    Settings.windowTop = conf.top;
    fakeWindow.extraWidth = conf.extraWidth;
    SaveSettings();
    EXPECT_EQ(ReadBytes(ConfPath()).size(), 1852u);
    EXPECT_EQ(ReadBytes(ConfPath()), conf.Bytes());
}

TEST_F(ConfigFile, AnyNonzeroClipboardFieldIsClipboardModeAndSavesAsOne) {
    ConfFile conf;
    conf.clipboardMode = 7;
    WriteBytes(ConfPath(), conf.Bytes());
    LoadSettings();
    EXPECT_TRUE(fakeWindow.targetIsClipboard);
    SaveSettings();
    conf.clipboardMode = 1;
    // Nothing was copied into the settings or the fake window after the load, so the save writes
    // the zeros left by SetUp and not the -12, 34 and 56 of the file.
    conf.left = conf.top = conf.extraWidth = 0;
    EXPECT_EQ(ReadBytes(ConfPath()), conf.Bytes());
}

TEST_F(ConfigFile, CorruptFilesGiveTheDefaultsInFileMode) {
    ConfFile conf;
    conf.clipboardMode = 1;
    const std::string whole = conf.Bytes();
    // The cuts are an empty file, one without its last three numbers, and one a single byte short
    // of the last number.
    ExpectCorrupt("");
    ExpectCorrupt(conf.UpToTarget());
    ExpectCorrupt(whole.substr(0, whole.size() - 1));
    // Cut right after the clipboard field that turned clipboard mode on.
    ExpectCorrupt(whole.substr(0, whole.find("t.txt")));
    // A text of 260 bytes without its NUL.
    ConfFile longName;
    // One byte more than the longest text that loads.
    longName.mapperName = std::string(260, 'n');
    ExpectCorrupt(longName.Bytes());
}

TEST_F(ConfigFile, FileThatCannotBeOpenedIsReported) {
    // A directory of that name makes opening the file fail, and it must still be there afterwards.
    std::filesystem::create_directory(ConfPath());
    SaveSettings();
    ASSERT_EQ(fakeWindow.messageBoxes.size(), 1u);
    EXPECT_EQ(fakeWindow.messageBoxes[0].text, "The configuration file failed to be opened.");
    EXPECT_TRUE(std::filesystem::is_directory(ConfPath()));
}

TEST_F(ConfigFile, FailedWriteOrCloseIsReported) {
    ConfFile conf;
    for (int failClose = 0; failClose <= 1; ++failClose) {
        SetUp();
        WriteBytes(ConfPath(), conf.Bytes());
        // Fills the settings with known texts, on which the size expected after the failed write
        // depends.
        LoadSettings();
        if (failClose) {
            FailStreamClose(1);
        } else {
            // Fields 1 and 2 go through and the write of field 3 fails, leaving the 4 bytes of a
            // number and the 6 of "-f %m" with its NUL.
            FailStreamWrite(3);
        }
        SaveSettings();
        // Both faults are cleared before the file is read and written again below, so that they
        // cannot strike the test's own file calls.
        FailStreamWrite(0);
        FailStreamClose(0);
        ASSERT_EQ(fakeWindow.messageBoxes.size(), 1u);
        EXPECT_EQ(fakeWindow.messageBoxes[0].text, "The configuration file failed to be opened.");
        if (!failClose) {
            // Nothing from the failed write on was written: the file ends after field 2,
            // and the next start finds it corrupt.
            EXPECT_EQ(ReadBytes(ConfPath()).size(), 4 + 6u);
            ExpectCorrupt(ReadBytes(ConfPath()));
        }
    }
}

}  // namespace
