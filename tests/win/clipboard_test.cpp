#include <windows.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "fakes/fake_window.h"
#include "fakes/faults.h"
#include "support/test_files.h"
#include "window/app_handles_win32.h"
#include "window/settings.h"
#include "window/transform_command.h"
#include "window/window_platform.h"

namespace {

// The clipboard needs an owner window to take data; the tests' main window is a plain one.
class Clipboard : public testing::Test {
protected:
    void SetUp() override {
        mainWindow = CreateWindowA("STATIC", "", 0, 0, 0, 0, 0, nullptr, nullptr, nullptr, nullptr);
        ASSERT_NE(mainWindow, nullptr);
        ResetFakeWindow();
    }
    void TearDown() override {
        DestroyWindow(mainWindow);
        mainWindow = nullptr;
    }

    void PutText(const std::string& bytes) {
        HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, bytes.size());
        std::memcpy(GlobalLock(block), bytes.data(), bytes.size());
        GlobalUnlock(block);
        ASSERT_TRUE(OpenClipboard(mainWindow));
        EmptyClipboard();
        SetClipboardData(CF_TEXT, block);
        CloseClipboard();
    }

    void PutUnicode(const std::wstring& text) {
        const size_t size = (text.size() + 1) * sizeof(wchar_t);
        HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, size);
        std::memcpy(GlobalLock(block), text.c_str(), size);
        GlobalUnlock(block);
        ASSERT_TRUE(OpenClipboard(mainWindow));
        EmptyClipboard();
        SetClipboardData(CF_UNICODETEXT, block);
        CloseClipboard();
    }

    void EmptyIt() {
        ASSERT_TRUE(OpenClipboard(mainWindow));
        EmptyClipboard();
        CloseClipboard();
    }

    // Makes the clipboard the target of a transformation with `mapper`.
    void UseClipboardWithMapper(const std::string& mapper) {
        WriteBytes(folder.Path("rules.n2n"), mapper);
        std::snprintf(Settings.mapperDir, sizeof Settings.mapperDir, "%s",
                      folder.Directory().c_str());
        std::strcpy(Settings.mapperName, "rules.n2n");
        fakeWindow.targetIsClipboard = true;
    }

    // The clipboard's text block: its bytes up to the block's end.
    std::string TextBlock() {
        std::string bytes;
        if (!OpenClipboard(mainWindow)) return bytes;
        if (HGLOBAL block = GetClipboardData(CF_TEXT)) {
            bytes.assign(static_cast<const char*>(GlobalLock(block)), GlobalSize(block));
            GlobalUnlock(block);
        }
        CloseClipboard();
        return bytes;
    }

    // The clipboard's Unicode text up to its NUL.
    std::wstring UnicodeText() {
        std::wstring text;
        if (!OpenClipboard(mainWindow)) return text;
        if (HGLOBAL block = GetClipboardData(CF_UNICODETEXT)) {
            text = static_cast<const wchar_t*>(GlobalLock(block));
            GlobalUnlock(block);
        }
        CloseClipboard();
        return text;
    }

    ScratchFolder folder;
};

TEST_F(Clipboard, ReadsTheTextUpToItsNul) {
    PutText(std::string("one\r\ntwo\0rest", 13));
    char* buffer = nullptr;
    ptrdiff_t length = 0;
    ASSERT_EQ(ReadClipboardText(buffer, length), ClipboardRead::Read);
    EXPECT_EQ(length, 9);
    EXPECT_EQ(std::string(buffer, length), std::string("one\r\ntwo\0", 9));
    std::free(buffer);

    PutText(std::string(1, '\0'));
    ASSERT_EQ(ReadClipboardText(buffer, length), ClipboardRead::Read);
    EXPECT_EQ(length, 1);
    std::free(buffer);
}

TEST_F(Clipboard, WritesExactlyTheGivenBytes) {
    ASSERT_EQ(WriteClipboard(4, "abc", clipboardTextFormat), 1);
    EXPECT_EQ(TextBlock().substr(0, 4), std::string("abc\0", 4));
}

TEST_F(Clipboard, TransformPutsTheResultBackWithOneNul) {
    UseClipboardWithMapper("cat\r\ndog\r\n");
    PutText(std::string("cat\r\nconcat\0", 12));

    TransformTarget(DirectionNumber(Direction::Forward));

    EXPECT_TRUE(fakeWindow.messageBoxes.empty());
    ASSERT_EQ(fakeWindow.statusTexts.size(), 2u);
    EXPECT_EQ(fakeWindow.statusTexts[1], "The target is transformed forwards with 2 exchanges.");
    std::string block = TextBlock();
    ASSERT_GE(block.size(), 12u);
    EXPECT_EQ(block.substr(0, 12), std::string("dog\r\ncondog\0", 12));
}

TEST_F(Clipboard, NoTextIsReportedAndNothingIsWritten) {
    UseClipboardWithMapper("cat\ndog\n");
    EmptyIt();

    char* buffer = nullptr;
    ptrdiff_t length = 0;
    EXPECT_EQ(ReadClipboardText(buffer, length), ClipboardRead::Unavailable);
    TransformTarget(DirectionNumber(Direction::Forward));

    ASSERT_EQ(fakeWindow.messageBoxes.size(), 1u);
    EXPECT_EQ(fakeWindow.messageBoxes[0].text, "The clipboard failed to be opened.");
    EXPECT_EQ(fakeWindow.statusTexts,
              std::vector<std::string>{"The Forward transformation failed."});
    EXPECT_TRUE(TextBlock().empty());
}

}  // namespace

namespace {

TEST_F(Clipboard, RefusedCopyIsReportedAndTheClipboardKept) {
    UseClipboardWithMapper("cat\ndog\n");
    PutText(std::string("cat\0", 4));
    // The mapper's block is the first heap request, the clipboard text's copy the second.
    RefuseHeapRequest(2);
    TransformTarget(DirectionNumber(Direction::Forward));
    DisarmFaults();
    ASSERT_EQ(fakeWindow.messageBoxes.size(), 1u);
    EXPECT_EQ(fakeWindow.messageBoxes[0].text,
              "The memory allocation to read the clipboard failed.");
    EXPECT_EQ(fakeWindow.statusTexts,
              std::vector<std::string>{"The Forward transformation failed."});
    EXPECT_EQ(TextBlock().substr(0, 4), std::string("cat\0", 4));
}

}  // namespace

namespace {

// The example texts are for the code page 1252, which Wine takes from an English or a C
// locale. Wine behaves here as Windows does: the plain text it makes of a Unicode text has '?'
// for each character that the code page lacks, and its conversion to the code page reports
// that stand-in; a look-alike (a best fit) is reported only when best fits are refused.
const wchar_t beyondCodePage[] =
    L"grey \x2013 caf\xe9 \x2013 "
    L"\x041f\x0440\x0438\x0432\x0435\x0442 \x2013 \x4e2d\x6587";

TEST_F(Clipboard, UnicodeTextIsReadOnlyWhenTheCodePageShowsItWhole) {
    ASSERT_EQ(GetACP(), 1252u);
    struct UnicodeCase {
        const wchar_t* text;
        ClipboardRead result;
        const char* bytes;  // as read, when it is
    };
    const UnicodeCase cases[] = {
        {L"grey \x2013 caf\xe9", ClipboardRead::Read, "grey \x96 caf\xe9"},
        {L"", ClipboardRead::Read, ""},
        {beyondCodePage, ClipboardRead::BeyondCodePage, nullptr},
        {L"\x0100", ClipboardRead::BeyondCodePage, nullptr},  // only a look-alike, 'A'
        {L"x \xd83d\xde00", ClipboardRead::BeyondCodePage,
         nullptr},  // a character beyond sixteen bits
    };
    for (const UnicodeCase& c : cases) {
        SCOPED_TRACE(testing::PrintToString(std::wstring(c.text)));
        PutUnicode(c.text);
        char* buffer = nullptr;
        ptrdiff_t length = 0;
        ASSERT_EQ(ReadClipboardText(buffer, length), c.result);
        if (c.bytes != nullptr) {
            EXPECT_EQ(std::string(buffer, length), std::string(c.bytes) + '\0');
            std::free(buffer);
        } else {
            EXPECT_EQ(buffer, nullptr);
        }
    }
}

// A plain text comes back through the Unicode text the system makes of it, every byte.
TEST_F(Clipboard, EveryByteOfAPlainTextIsRead) {
    std::string bytes;
    for (int c = 1; c < 256; ++c) bytes += static_cast<char>(c);
    PutText(bytes + '\0');
    char* buffer = nullptr;
    ptrdiff_t length = 0;
    ASSERT_EQ(ReadClipboardText(buffer, length), ClipboardRead::Read);
    EXPECT_EQ(std::string(buffer, length), bytes + '\0');
    std::free(buffer);
}

TEST_F(Clipboard, UnicodeTextBeyondTheCodePageIsLeftWhole) {
    UseClipboardWithMapper("grey\r\ngray\r\n");
    PutUnicode(beyondCodePage);

    TransformTarget(DirectionNumber(Direction::Forward));

    ASSERT_EQ(fakeWindow.messageBoxes.size(), 1u);
    EXPECT_EQ(fakeWindow.messageBoxes[0].caption, "Kestrova Error");
    EXPECT_EQ(fakeWindow.messageBoxes[0].text,
              "The clipboard holds characters that the system's code page cannot show, so it "
              "is left unchanged.");
    EXPECT_EQ(fakeWindow.statusTexts,
              std::vector<std::string>{"The Forward transformation failed."});
    EXPECT_EQ(UnicodeText(), beyondCodePage);
}

}  // namespace
