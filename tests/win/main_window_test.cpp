// The real main dialog in this process, driven with the messages the system would send.
#include <windows.h>

#include <commctrl.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>

#include "main_window_fixture.h"
#include "message_box_watcher.h"
#include "ui/window_sizing.h"

namespace {

// SetUp removes the conf file before it opens the dialog, so the names checked here are those the
// program picks when it has no saved configuration.
TEST_F(MainWindow, StartsWithTheDefaultsTheMenuAndTheIcon) {
    EXPECT_EQ(WindowText(Item(IDC_MAPPER_NAME)), ProgramFile("example1.n2n"));
    EXPECT_EQ(WindowText(Item(IDC_TARGET_NAME)), ProgramFile("sample.txt"));
    EXPECT_TRUE(IsWindowEnabled(Item(IDC_TARGET_OPEN)));
    EXPECT_EQ(StatusText(),
              "Refer to this status bar, for results, and for helps of menus and controls.");
    EXPECT_EQ(WindowText(dialog), "Kestrova");
    EXPECT_NE(GetClassLongPtrA(dialog, GCLP_HICON), 0);
    // A Unicode window with Unicode name fields, which hold any name. Wine makes a dialog
    // Unicode even when its class was registered with the ANSI call; Windows does not.
    EXPECT_TRUE(IsWindowUnicode(dialog));
    for (int field : {IDC_MAPPER_NAME, IDC_TARGET_NAME}) EXPECT_TRUE(IsWindowUnicode(Item(field)));

    HMENU menuBar = GetMenu(dialog);
    ASSERT_NE(menuBar, nullptr);
    char text[64];
    // The two popups of the bar have no command identifier and are found by position. The search
    // by command also goes down into the popups, so Exit is found from the bar.
    GetMenuStringA(menuBar, 0, text, sizeof text, MF_BYPOSITION);
    EXPECT_STREQ(text, "&Options");
    GetMenuStringA(menuBar, 1, text, sizeof text, MF_BYPOSITION);
    EXPECT_STREQ(text, "&Help");
    GetMenuStringA(menuBar, IDM_EXIT, text, sizeof text, MF_BYCOMMAND);
    EXPECT_STREQ(text, "E&xit \t ESC");
    for (int command : {IDM_MAPPER_EDITOR, IDM_CONTENT, IDM_ABOUT}) {
        // Only the presence of the entry counts here: the call returns the length of the text, and
        // 0 for a command that the menu lacks.
        EXPECT_GT(GetMenuStringA(menuBar, command, text, sizeof text, MF_BYCOMMAND), 0);
    }
}

// Close and Open are called here without SetUp between them, so the conf file written on closing
// is still there when the second dialog starts. The mode changes what the field shows but not the
// stored name, which is why Settings.targetName must still be the file's.
TEST_F(MainWindow, ClipboardModeIsRememberedAcrossARestart) {
    EXPECT_EQ(Command(IDC_CLIPBOARD, BN_CLICKED), TRUE);
    EXPECT_FALSE(IsWindowEnabled(Item(IDC_TARGET_OPEN)));
    EXPECT_EQ(WindowText(Item(IDC_TARGET_NAME)), "< Clipboard >");
    Close();
    Open();
    EXPECT_FALSE(IsWindowEnabled(Item(IDC_TARGET_OPEN)));
    EXPECT_EQ(WindowText(Item(IDC_TARGET_NAME)), "< Clipboard >");
    EXPECT_STREQ(Settings.targetName, "sample.txt");
}

// Command calls the dialog procedure directly because SendMessage to a dialog would not hand back
// the TRUE or FALSE that the procedure returns for WM_COMMAND.
TEST_F(MainWindow, ButtonsActOnlyOnAClick) {
    const std::string status = StatusText();
    for (int id : {IDC_CLIPBOARD, IDC_FORWARD, IDC_REVERSE, IDC_TARGET_OPEN}) {
        EXPECT_EQ(Command(id, BN_SETFOCUS), FALSE) << id;
    }
    // Had one of the notifications been taken for a click, the clipboard button would have
    // disabled this one, or a transformation would have put its result in the status bar.
    EXPECT_TRUE(IsWindowEnabled(Item(IDC_TARGET_OPEN)));
    EXPECT_EQ(StatusText(), status);
    // Enter with no button focused, and the name fields' own notifications, are not taken.
    EXPECT_EQ(Command(IDOK, 0), FALSE);
    EXPECT_EQ(Command(IDC_MAPPER_NAME, EN_SETFOCUS), FALSE);
    // The cancel command and menu commands are taken whatever the code.
    EXPECT_EQ(Command(IDCANCEL, 1), TRUE);
    Pump();
    EXPECT_FALSE(IsWindow(dialog));
}

TEST_F(MainWindow, ForwardAndReverseRewriteTheTargetFile) {
    ScratchFolder folder;
    // Two lines of the mapper make one rule, here cat and dog. Words are not respected: "cat
    // concat" holds cat twice, once inside concat, so forward gives "dog condog" with 2 exchanges,
    // and reverse finds dog twice on the way back.
    UseFiles(folder, "cat\r\ndog\r\n", "cat concat");
    SendMessageA(dialog, WM_COMMAND, IDC_FORWARD, 0);
    EXPECT_EQ(ReadBytes(folder.Path("target.txt")), "dog condog");
    EXPECT_EQ(StatusText(), "The target is transformed forwards with 2 exchanges.");
    SendMessageA(dialog, WM_COMMAND, IDC_REVERSE, 0);
    EXPECT_EQ(ReadBytes(folder.Path("target.txt")), "cat concat");
    EXPECT_EQ(StatusText(), "The target is transformed reversely with 2 exchanges.");
}

TEST_F(MainWindow, ForwardOnTheClipboard) {
    ScratchFolder folder;
    UseFiles(folder, "cat\r\ndog\r\n", "");
    SendMessageA(dialog, WM_COMMAND, IDC_CLIPBOARD, 0);
    // Eight bytes hold the seven characters of "cat cat" and the closing NUL. The clipboard needs
    // a movable block and owns it once SetClipboardData succeeds, so the test must not free it.
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, 8);
    std::memcpy(GlobalLock(block), "cat cat", 8);
    GlobalUnlock(block);
    ASSERT_TRUE(OpenClipboard(dialog));
    EmptyClipboard();
    SetClipboardData(CF_TEXT, block);
    CloseClipboard();

    SendMessageA(dialog, WM_COMMAND, IDC_FORWARD, 0);
    EXPECT_EQ(StatusText(), "The target is transformed forwards with 2 exchanges.");
    ASSERT_TRUE(OpenClipboard(dialog));
    // The block still belongs to the clipboard, so it is read before CloseClipboard and only
    // unlocked afterwards. The target file was left empty, so the 2 exchanges can have come only
    // from the clipboard.
    const char* text = static_cast<const char*>(GlobalLock(GetClipboardData(CF_TEXT)));
    EXPECT_STREQ(text, "dog dog");
    GlobalUnlock(GetClipboardData(CF_TEXT));
    CloseClipboard();
}

TEST_F(MainWindow, FailuresShowTheirMessageBox) {
    ScratchFolder folder;
    UseFiles(folder, "cat\r\ndog\r\nodd\r\n", "x");
    std::strcpy(Settings.mapperName, "missing.n2n");
    // The watcher has to exist before the commands are sent: a message box is modal, and
    // SendMessage would not return until someone answered it.
    MessageBoxWatcher watcher;
    SendMessageA(dialog, WM_COMMAND, IDC_REVERSE, 0);
    std::strcpy(Settings.mapperName, "rules.n2n");
    SendMessageA(dialog, WM_COMMAND, IDC_FORWARD, 0);

    ASSERT_EQ(watcher.answered.size(), 2u);
    EXPECT_EQ(watcher.answered[0].caption, "Kestrova Error");
    EXPECT_EQ(watcher.Texts(),
              (std::vector<std::string>{"The mapper failed to be opened.",
                                        "The mapper file is corrupted at the rule 2."}));
    // The status bar tells of the later failure, the forward one, and the target keeps its "x"
    // because neither run got past the mapper.
    EXPECT_EQ(StatusText(), "The Forward transformation failed.");
    EXPECT_EQ(ReadBytes(folder.Path("target.txt")), "x");
}

TEST_F(MainWindow, EveryWayOfClosingSavesTheConfiguration) {
    struct Closing {
        const char* name;
        UINT message;
        WPARAM wParam;
    };
    const Closing closings[] = {
        {"Escape", WM_COMMAND, IDCANCEL},
        {"menu Exit", WM_COMMAND, IDM_EXIT},
        {"system close", WM_SYSCOMMAND, SC_CLOSE},
    };
    for (const Closing& closing : closings) {
        SCOPED_TRACE(closing.name);
        // Removed on each pass, so that the file found at the end was written by this way of
        // closing and not by the one before.
        std::filesystem::remove(ProgramFile("conf"));
        // The first pass uses the dialog from SetUp; the later ones need a new one, since the pass
        // before closed theirs.
        if (!IsWindow(dialog)) Open();
        SendMessageA(dialog, closing.message, closing.wParam, 0);
        Pump();
        EXPECT_FALSE(IsWindow(dialog));
        EXPECT_TRUE(std::filesystem::exists(ProgramFile("conf")));
    }
}

TEST_F(MainWindow, SizingKeepsTheHeightAndTheMinimumWidth) {
    const RECT start = WindowRect(dialog);
    const int width = start.right - start.left, height = start.bottom - start.top;
    // The dialog must start at the minimum width, as the expected rectangles below use the
    // starting width as the limit.
    ASSERT_EQ(width, minWidth);
    ASSERT_EQ(height, fixedHeight);
    // Each drag proposes a window 30 pixels too narrow and 20 too tall on the dragged sides.
    struct Drag {
        int edge;
        RECT proposed;
        RECT corrected;
    };
    const LONG l = start.left, t = start.top, r = start.right, b = start.bottom;
    // The dragged side gives way and the opposite one stays. With l = 100 and r = 500, dragging
    // the left side to 130 leaves 370 pixels, so left goes back to 500 - 400 = 100. A plain side
    // corrects its own direction only: WMSZ_TOP leaves the narrow width alone, and WMSZ_LEFT the
    // extra height. A corner corrects both.
    const Drag drags[] = {
        {WMSZ_LEFT, {l + 30, t - 20, r, b}, {r - width, t - 20, r, b}},
        {WMSZ_RIGHT, {l, t, r - 30, b + 20}, {l, t, l + width, b + 20}},
        {WMSZ_TOP, {l + 30, t - 20, r, b}, {l + 30, b - height, r, b}},
        {WMSZ_TOPLEFT, {l + 30, t - 20, r, b}, {r - width, b - height, r, b}},
        {WMSZ_TOPRIGHT, {l, t - 20, r - 30, b}, {l, b - height, l + width, b}},
        {WMSZ_BOTTOM, {l, t, r - 30, b + 20}, {l, t, r - 30, t + height}},
        {WMSZ_BOTTOMLEFT, {l + 30, t, r, b + 20}, {r - width, t, r, t + height}},
        {WMSZ_BOTTOMRIGHT, {l, t, r - 30, b + 20}, {l, t, l + width, t + height}},
    };
    for (const Drag& drag : drags) {
        SCOPED_TRACE(drag.edge);
        // The handler corrects the rectangle in place through lParam, so it gets a copy.
        RECT rectangle = drag.proposed;
        SendMessageA(dialog, WM_SIZING, drag.edge, reinterpret_cast<LPARAM>(&rectangle));
        EXPECT_EQ(rectangle.left, drag.corrected.left);
        EXPECT_EQ(rectangle.top, drag.corrected.top);
        EXPECT_EQ(rectangle.right, drag.corrected.right);
        EXPECT_EQ(rectangle.bottom, drag.corrected.bottom);
    }
    // A wider window passes unchanged: there is no upper limit.
    RECT wide = {l, t, r + 500, b};
    SendMessageA(dialog, WM_SIZING, WMSZ_RIGHT, reinterpret_cast<LPARAM>(&wide));
    EXPECT_EQ(wide.right, r + 500);
}

TEST_F(MainWindow, WideningWidensOnlyTheNameFields) {
    const RECT window = WindowRect(dialog);
    const RECT mapperField = WindowRect(Item(IDC_MAPPER_NAME));
    const RECT targetField = WindowRect(Item(IDC_TARGET_NAME));
    const RECT forward = WindowRect(Item(IDC_FORWARD));
    // The top left corner stays where it was, so any shift of a control's edge comes from the
    // layout and not from a move of the window.
    MoveWindow(dialog, window.left, window.top, window.right - window.left + 100,
               window.bottom - window.top, TRUE);
    EXPECT_EQ(WindowRect(Item(IDC_MAPPER_NAME)).right - mapperField.right, 100);
    EXPECT_EQ(WindowRect(Item(IDC_MAPPER_NAME)).left, mapperField.left);
    EXPECT_EQ(WindowRect(Item(IDC_TARGET_NAME)).right - targetField.right, 100);
    EXPECT_EQ(WindowRect(Item(IDC_FORWARD)).left, forward.left);
    // The shared lastWidth must follow the new size; the dialog started at minWidth, so the
    // difference is the 100 pixels just added.
    EXPECT_EQ(lastWidth - minWidth, 100);

    // Minimising and restoring change neither the fields nor the remembered place.
    const int left = Settings.windowLeft, top = Settings.windowTop;
    // Windows gives a minimised window a tiny size and a place far off the screen. Taken as real,
    // these would shrink the fields and overwrite the remembered position.
    ShowWindow(dialog, SW_MINIMIZE);
    Pump();
    ShowWindow(dialog, SW_RESTORE);
    Pump();
    EXPECT_EQ(WindowRect(Item(IDC_MAPPER_NAME)).right - WindowRect(Item(IDC_MAPPER_NAME)).left,
              mapperField.right - mapperField.left + 100);
    EXPECT_EQ(Settings.windowLeft, left);
    EXPECT_EQ(Settings.windowTop, top);
}

// The tooltip control that the dialog made, a top-level window of this thread.
BOOL CALLBACK FindTooltip(HWND window, LPARAM found) {
    char className[64] = {};
    GetClassNameA(window, className, sizeof className);
    // Window class names do not depend on case, so the comparison ignores it.
    if (lstrcmpiA(className, TOOLTIPS_CLASSA) == 0) {
        *reinterpret_cast<HWND*>(found) = window;
        // FALSE ends the enumeration at the first match. Without a match the caller's handle stays
        // null, which its assertion catches.
        return FALSE;
    }
    return TRUE;
}

TEST_F(MainWindow, TooltipShowsTheLongHelpUntilItPops) {
    HWND tooltip = nullptr;
    EnumThreadWindows(GetCurrentThreadId(), FindTooltip, reinterpret_cast<LPARAM>(&tooltip));
    ASSERT_NE(tooltip, nullptr);
    EXPECT_EQ(SendMessageA(tooltip, TTM_GETTOOLCOUNT, 0, 0), 9);

    const std::string resultLine = StatusText();
    // The notification is made by hand, so no mouse has to hover. Its idFrom field carries the
    // button's window handle, not its identifier, as a tooltip does for tools registered by
    // handle.
    NMHDR header = {tooltip, reinterpret_cast<UINT_PTR>(Item(IDC_FORWARD)), TTN_SHOW};
    SendMessageA(dialog, WM_NOTIFY, 0, reinterpret_cast<LPARAM>(&header));
    EXPECT_TRUE(StatusIsSimple());
    EXPECT_EQ(SimpleText(), "Transform the target in the forward direction.");

    header.code = TTN_POP;
    SendMessageA(dialog, WM_NOTIFY, 0, reinterpret_cast<LPARAM>(&header));
    // A status bar keeps its simple text apart from its parts, so the result line can reappear
    // once simple mode ends.
    EXPECT_FALSE(StatusIsSimple());
    EXPECT_EQ(StatusText(), resultLine);
}

TEST_F(MainWindow, MenuHelpFollowsTheHighlight) {
    HMENU menuBar = GetMenu(dialog);
    struct Highlight {
        WPARAM wParam;
        LPARAM menu;
        const char* help;
    };
    // The low word means two things: for a popup it is the position in the menu, for a command its
    // identifier. The menu in lParam is the one that holds the highlighted item, so the popups
    // come with the bar and the commands with their own submenu.
    const Highlight highlights[] = {
        {MAKEWPARAM(0, MF_POPUP | MF_HILITE), reinterpret_cast<LPARAM>(menuBar),
         "Check and modifies various options."},
        {MAKEWPARAM(1, MF_POPUP | MF_HILITE), reinterpret_cast<LPARAM>(menuBar),
         "Show helps and license information."},
        {MAKEWPARAM(IDM_ABOUT, MF_HILITE), reinterpret_cast<LPARAM>(GetSubMenu(menuBar, 1)),
         "Show version, copyright and license information."},
        {MAKEWPARAM(IDM_EXIT, MF_HILITE), reinterpret_cast<LPARAM>(GetSubMenu(menuBar, 0)),
         "Quit the program."},
    };
    const std::string resultLine = StatusText();
    for (const Highlight& highlight : highlights) {
        SendMessageA(dialog, WM_MENUSELECT, highlight.wParam, highlight.menu);
        EXPECT_TRUE(StatusIsSimple());
        EXPECT_EQ(SimpleText(), highlight.help);
    }
    // Flags of 0xFFFF with a null menu are how Windows reports that the menu has closed.
    SendMessageA(dialog, WM_MENUSELECT, MAKEWPARAM(0, 0xFFFF), 0);
    EXPECT_FALSE(StatusIsSimple());
    EXPECT_EQ(StatusText(), resultLine);
}

}  // namespace

namespace {

// Targets too big for a 32-bit program: one past what a size can count, and one that no
// single block of its address space can hold. The files are sparse, so they cost no disk.
TEST_F(MainWindow, TargetTooBigForTheAddressSpaceIsReported) {
    // The sizes are 3,221,225,472 and 2,147,483,647 bytes, the second being the largest signed
    // 32-bit number. The shifts are done in uintmax_t because they would overflow an int.
    for (uintmax_t size : {uintmax_t{3} << 30, (uintmax_t{1} << 31) - 1}) {
        SCOPED_TRACE(size);
        ScratchFolder folder;
        UseFiles(folder, "a\r\nb\r\n", "");
        std::filesystem::resize_file(folder.Path("target.txt"), size);
        MessageBoxWatcher watcher;
        SendMessageA(dialog, WM_COMMAND, IDC_FORWARD, 0);
        EXPECT_EQ(watcher.Texts(), std::vector<std::string>{
                                       "The memory allocation to read the target file failed."});
        EXPECT_EQ(StatusText(), "The Forward transformation failed.");
        // A failed run must leave the target at its full length, neither cut short nor rewritten.
        EXPECT_EQ(std::filesystem::file_size(folder.Path("target.txt")), size);
    }
}

}  // namespace
