// What a Windows user expects of the main window: the file's name in view in each name
// field, "Transforming..." on the screen before the work, Enter that does nothing in a name
// field, F1 for the manual, and the manifest's common controls. Keys reach the window through
// the program's own message loop.
#include <windows.h>

#include <dlgs.h>
#include <gtest/gtest.h>
#include <shlobj.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "dialog_script.h"
#include "main_window_fixture.h"
#include "ui/message_loop.h"

namespace {

// Serves the waiting messages as the program's loop does, in UTF-16.
void Serve() {
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
        if (message.message == WM_QUIT) continue;
        ServeMessage(message);
    }
}

// A key pressed and let go on the control that has the focus, as the keyboard sends it,
// served until nothing is left to do.
void PressKey(WORD key) {
    const LPARAM scanCode = static_cast<LPARAM>(MapVirtualKeyA(key, MAPVK_VK_TO_VSC)) << 16;
    PostMessageA(GetFocus(), WM_KEYDOWN, key, scanCode | 1);
    Serve();
    PostMessageA(GetFocus(), WM_KEYUP, key, scanCode | 1 | 0xC0000000);
    Serve();
}

// Gives a control the focus as Tab would.
void Focus(HWND dialog, HWND control) {
    SendMessageA(dialog, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(control), TRUE);
    Serve();
}

// The characters of a name field that are drawn whole inside its text rectangle.
std::string VisibleText(HWND field) {
    const std::string text = WindowText(field);
    RECT area;
    SendMessageA(field, EM_GETRECT, 0, reinterpret_cast<LPARAM>(&area));
    HDC context = GetDC(field);
    // A field of a dialog without a font of its own draws with the system font.
    HGDIOBJ font = reinterpret_cast<HGDIOBJ>(SendMessageA(field, WM_GETFONT, 0, 0));
    HGDIOBJ oldFont = SelectObject(context, font != nullptr ? font : GetStockObject(SYSTEM_FONT));
    std::string visible;
    for (size_t index = 0; index < text.size(); ++index) {
        const LRESULT place = SendMessageA(field, EM_POSFROMCHAR, index, 0);
        const int left = static_cast<short>(LOWORD(place));
        SIZE size;
        GetTextExtentPoint32A(context, &text[index], 1, &size);
        if (left >= area.left && left + size.cx <= area.right) visible += text[index];
    }
    SelectObject(context, oldFont);
    ReleaseDC(field, context);
    return visible;
}

// Whether the field shows the end of its path, `name` included, and as much of the rest as
// fits before it.
testing::AssertionResult ShowsTheName(HWND field, const std::string& name) {
    const std::string path = WindowText(field), visible = VisibleText(field);
    const bool endShown =
        visible.size() > name.size() && path.ends_with(visible) && visible.ends_with("\\" + name);
    if (endShown) return testing::AssertionSuccess();
    return testing::AssertionFailure() << "of " << path << " the field shows " << visible;
}

// A folder path of more than 200 characters, in `folder`.
std::string DeepFolder(const ScratchFolder& folder) {
    std::string path = folder.Directory();
    for (const char* level :
         {"first-level-of-folders-with-a-long-name", "second-level-of-folders-with-a-long-name",
          "third-level-of-folders-with-a-long-name", "fourth-level-of-folders-with-a-long-name"}) {
        path += std::string(level) + "\\";
    }
    return path;
}

// A drop of one file on a field, as the shell makes it.
void DropFile(HWND field, const std::string& path) {
    HGLOBAL block = GlobalAlloc(GHND, sizeof(DROPFILES) + path.size() + 2);
    auto* files = static_cast<DROPFILES*>(GlobalLock(block));
    files->pFiles = sizeof(DROPFILES);
    std::memcpy(reinterpret_cast<char*>(files) + sizeof(DROPFILES), path.c_str(), path.size());
    GlobalUnlock(block);
    SendMessageA(field, WM_DROPFILES, reinterpret_cast<WPARAM>(block), 0);
}

TEST_F(MainWindow, ALongMapperPathShowsItsNameAtTheStart) {
    ScratchFolder folder;
    const std::string mapper = DeepFolder(folder) + "rules.n2n";
    Close();
    Open(mapper.c_str());
    EXPECT_TRUE(ShowsTheName(Item(IDC_MAPPER_NAME), "rules.n2n"));
}

TEST_F(MainWindow, ADropOrAChoiceShowsTheName) {
    ScratchFolder folder;
    const std::string deep = DeepFolder(folder);
    DropFile(Item(IDC_MAPPER_NAME), deep + "dropped.n2n");
    EXPECT_TRUE(ShowsTheName(Item(IDC_MAPPER_NAME), "dropped.n2n"));

    // A target chosen in clipboard mode, which the choice ends.
    std::filesystem::create_directories(deep);
    WriteBytes(deep + "chosen.txt", "");
    SendMessageA(dialog, WM_COMMAND, IDC_CLIPBOARD, 0);
    DialogScript script({[&](HWND open) {
        SetDlgItemTextA(open, cmb13, (deep + "chosen.txt").c_str());
        Click(open, IDOK);
    }});
    SendMessageA(dialog, WM_COMMAND, IDC_TARGET_BROWSE, 0);
    ASSERT_EQ(script.StepsTaken(), 1u);
    EXPECT_TRUE(ShowsTheName(Item(IDC_TARGET_NAME), "chosen.txt"));
}

TEST_F(MainWindow, ResizingKeepsTheNameInView) {
    ScratchFolder folder;
    const RECT narrow = WindowRect(dialog);
    const int width = narrow.right - narrow.left, height = narrow.bottom - narrow.top;
    const std::string path = DeepFolder(folder) + "dropped.txt";
    // Shown in a wide field, then in the narrowest, which hides more of it at its right end.
    MoveWindow(dialog, narrow.left, narrow.top, width + 300, height, TRUE);
    DropFile(Item(IDC_TARGET_NAME), path);
    ASSERT_TRUE(ShowsTheName(Item(IDC_TARGET_NAME), "dropped.txt"));
    MoveWindow(dialog, narrow.left, narrow.top, width, height, TRUE);
    EXPECT_TRUE(ShowsTheName(Item(IDC_TARGET_NAME), "dropped.txt"));
    MoveWindow(dialog, narrow.left, narrow.top, width + 150, height, TRUE);
    EXPECT_TRUE(ShowsTheName(Item(IDC_TARGET_NAME), "dropped.txt"));
}

// The texts that the status bar holds each time that it paints itself.
class StatusBarPaints {
public:
    explicit StatusBarPaints(HWND statusBar) : statusBar_(statusBar) {
        recording_ = this;
        oldProc_ = reinterpret_cast<WNDPROC>(
            SetWindowLongPtrA(statusBar, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(Proc)));
    }
    ~StatusBarPaints() {
        SetWindowLongPtrA(statusBar_, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(oldProc_));
        recording_ = nullptr;
    }
    StatusBarPaints(const StatusBarPaints&) = delete;
    StatusBarPaints& operator=(const StatusBarPaints&) = delete;

    std::vector<std::string> texts;

private:
    static LRESULT CALLBACK Proc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
        if (message == WM_PAINT) recording_->texts.push_back(WindowText(window));
        return CallWindowProcA(recording_->oldProc_, window, message, wParam, lParam);
    }

    static inline StatusBarPaints* recording_ = nullptr;
    HWND statusBar_;
    WNDPROC oldProc_ = nullptr;
};

// The program serves no message while it transforms, so what paints during the command's
// handler is painted before the result line comes.
TEST_F(MainWindow, TransformingIsPaintedBeforeTheWork) {
    ScratchFolder folder;
    UseFiles(folder, "cat\r\ndog\r\n", "cat concat");
    Pump();
    StatusBarPaints paints(Item(IDC_STATUS_BAR));
    SendMessageA(dialog, WM_COMMAND, IDC_FORWARD, 0);
    EXPECT_EQ(paints.texts,
              (std::vector<std::string>{"Transforming...",
                                        "The target is transformed forwards with 2 exchanges."}));
}

// Shift held down through a key, in the key state that the dialog manager and the edit
// control read.
void PressKeyWithShift(WORD key) {
    BYTE keys[256];
    GetKeyboardState(keys);
    const BYTE shift = keys[VK_SHIFT];
    keys[VK_SHIFT] |= 0x80;
    SetKeyboardState(keys);
    PressKey(key);
    keys[VK_SHIFT] = shift;
    SetKeyboardState(keys);
}

// Wine's edit control took Enter in a name field for the dialog's default button, IDOK,
// which is the status bar's id here, and moved the focus to the status bar. The field is
// reached by Tab from its Browse button; a press of that would open a file chooser, which
// is counted.
TEST_F(MainWindow, EnterInANameFieldKeepsTheFocusThere) {
    struct Row {
        int browse;
        int field;
    };
    for (const Row& row :
         {Row{IDC_MAPPER_BROWSE, IDC_MAPPER_NAME}, Row{IDC_TARGET_BROWSE, IDC_TARGET_NAME}}) {
        SCOPED_TRACE(row.field);
        DialogScript script({[](HWND open) { Click(open, IDCANCEL); }});
        Focus(dialog, Item(row.browse));
        PressKey(VK_TAB);
        ASSERT_EQ(GetFocus(), Item(row.field));
        PressKey(VK_RETURN);
        EXPECT_EQ(GetFocus(), Item(row.field));
        EXPECT_EQ(script.StepsTaken(), 0u);
        PressKeyWithShift(VK_TAB);
        EXPECT_EQ(GetFocus(), Item(row.browse));
    }
}

// The association of .htm files points at the recorder for as long as this lives, so that
// opening the manual writes the command line that the shell started; then the association
// there was before comes back. Wine's prefix has none, and its shell reads only
// HKEY_CLASSES_ROOT, where Windows would prefer the browser of the user's choice.
class HtmlOpensInRecorder {
public:
    HtmlOpensInRecorder() {
        LONG size = sizeof previous_;
        hadOne_ = RegQueryValueA(HKEY_CLASSES_ROOT, ".htm", previous_, &size) == ERROR_SUCCESS;
        const std::string command = "\"" + ProgramFile("record_command_line.exe") + "\" \"%1\"";
        RegSetValueA(HKEY_CLASSES_ROOT, ".htm", REG_SZ, fileType, 0);
        RegSetValueA(HKEY_CLASSES_ROOT, openCommand, REG_SZ, command.c_str(), 0);
    }
    ~HtmlOpensInRecorder() {
        if (hadOne_) {
            RegSetValueA(HKEY_CLASSES_ROOT, ".htm", REG_SZ, previous_, 0);
        } else {
            RegDeleteTreeA(HKEY_CLASSES_ROOT, ".htm");
        }
        RegDeleteTreeA(HKEY_CLASSES_ROOT, fileType);
    }
    HtmlOpensInRecorder(const HtmlOpensInRecorder&) = delete;
    HtmlOpensInRecorder& operator=(const HtmlOpensInRecorder&) = delete;

private:
    static constexpr const char* fileType = "KestrovaTests.Html";
    static constexpr const char* openCommand = "KestrovaTests.Html\\shell\\open\\command";
    char previous_[MAX_PATH] = {};
    bool hadOne_ = false;
};

// The command line that `action` has the shell start for the manual, or empty when it starts
// nothing within ten seconds.
template <typename Action>
std::string ManualOpenedBy(Action action) {
    const std::string recorded = ProgramFile("command_line.txt");
    std::filesystem::remove(recorded);
    action();
    for (int tries = 0; tries < 100 && !std::filesystem::exists(recorded); ++tries) Sleep(100);
    if (!std::filesystem::exists(recorded)) return "";
    const std::string commandLine = ReadBytes(recorded);
    std::filesystem::remove(recorded);
    return commandLine;
}

TEST_F(MainWindow, F1OpensTheManualAsHelpContentDoes) {
    HtmlOpensInRecorder association;
    WriteBytes(ProgramFile("manual.htm"), "<html></html>");
    const std::string byMenu =
        ManualOpenedBy([&] { SendMessageA(dialog, WM_COMMAND, IDM_CONTENT, 0); });
    EXPECT_NE(byMenu.find(ProgramFile("manual.htm")), std::string::npos) << byMenu;
    for (int control : {IDC_MAPPER_OPEN, IDC_MAPPER_NAME, IDC_FORWARD}) {
        SCOPED_TRACE(control);
        Focus(dialog, Item(control));
        EXPECT_EQ(ManualOpenedBy([] { PressKey(VK_F1); }), byMenu);
    }
    std::filesystem::remove(ProgramFile("manual.htm"));
}

// This test program holds the program's resources, its manifest included, so it runs with
// what kestrova.exe gets from it: version 6 of the common controls, which Windows and Wine keep
// in their side-by-side store. Under Wine its DllGetVersion says 5.81 all the same, and it
// draws without visual styles, as Windows does under its classic theme. Wine makes every
// program per-monitor DPI aware, whatever its manifest says.
TEST(ProgramManifest, LoadsVersion6OfTheCommonControls) {
    HMODULE controls = GetModuleHandleA("comctl32.dll");
    ASSERT_NE(controls, nullptr);
    char path[MAX_PATH] = {};
    GetModuleFileNameA(controls, path, MAX_PATH);
    CharLowerA(path);
    EXPECT_NE(std::string(path).find(
                  "\\winsxs\\x86_microsoft.windows.common-controls_6595b64144ccf1df_6."),
              std::string::npos)
        << path;
}

}  // namespace
