// The file chooser, dropped files, the Editors and About dialogs and the editor launch, on
// the real main dialog, with the user's part played by a script.
#include <windows.h>

#include <dlgs.h>
#include <gtest/gtest.h>
#include <shlobj.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "common/scrambled_constants.h"
#include "dialog_script.h"
#include "main_window_fixture.h"
#include "message_box_watcher.h"

namespace {

// The Open dialog's controls: the file name box and the list of file types.
constexpr int fileNameBox = cmb13;
constexpr int fileTypeList = cmb1;
constexpr int lookInList = cmb2;

DialogScript::Step ChooseInOpenDialog(std::string name, int fileType = 0, int button = IDOK) {
    return [=](HWND open) {
        if (fileType != 0) {
            HWND list = GetDlgItem(open, fileTypeList);
            SendMessageA(list, CB_SETCURSEL, fileType - 1, 0);
            // As the list tells its dialog when the user picks an entry.
            for (WORD notification : {CBN_SELCHANGE, CBN_SELENDOK}) {
                SendMessageA(open, WM_COMMAND, MAKEWPARAM(fileTypeList, notification),
                             reinterpret_cast<LPARAM>(list));
            }
        }
        // Typed as the user types, in UTF-16, so that a name beyond the code page stays whole.
        if (!name.empty()) SetDlgItemTextW(open, fileNameBox, PathOf(name).wstring().c_str());
        Click(open, button);
    };
}

TEST_F(MainWindow, MapperChooserTakesTheChosenFile) {
    ScratchFolder folder;
    UseFiles(folder, "a\nb\n", "");
    WriteBytes(folder.Path("other.n2n"), "");
    DialogScript script({ChooseInOpenDialog("other.n2n")});
    SendMessageA(dialog, WM_COMMAND, IDC_MAPPER_BROWSE, 0);
    ASSERT_EQ(script.StepsTaken(), 1u);
    EXPECT_EQ(Settings.mapperDir, folder.Directory());
    EXPECT_STREQ(Settings.mapperName, "other.n2n");
    EXPECT_EQ(Settings.mapperFilterIndex, 1);
    EXPECT_EQ(WindowText(Item(IDC_MAPPER_NAME)), folder.Path("other.n2n"));
}

TEST_F(MainWindow, ChooserKeepsTheFileTypeOnlyOnOk) {
    ScratchFolder folder;
    UseFiles(folder, "", "");
    WriteBytes(folder.Path("notes.dat"), "");
    std::string lookIn, fileType;
    DialogScript script({
        ChooseInOpenDialog("", 2, IDCANCEL),
        ChooseInOpenDialog("notes.dat", 2),
        [&](HWND open) {
            // Reopened where the last choice was made, with its file type.
            lookIn = ItemText(open, lookInList);
            fileType = ItemText(open, fileTypeList);
            Click(open, IDCANCEL);
        },
    });
    SendMessageA(dialog, WM_COMMAND, IDC_MAPPER_BROWSE, 0);
    EXPECT_EQ(Settings.mapperFilterIndex, 1);
    EXPECT_STREQ(Settings.mapperName, "rules.n2n");
    SendMessageA(dialog, WM_COMMAND, IDC_MAPPER_BROWSE, 0);
    EXPECT_EQ(Settings.mapperFilterIndex, 2);
    EXPECT_STREQ(Settings.mapperName, "notes.dat");
    SendMessageA(dialog, WM_COMMAND, IDC_MAPPER_BROWSE, 0);
    EXPECT_EQ(script.StepsTaken(), 3u);
    EXPECT_EQ(lookIn, std::filesystem::path(folder.Directory()).parent_path().filename().string());
    EXPECT_EQ(fileType, "All Files (*.*)");
}

TEST_F(MainWindow, TargetChooserEndsClipboardModeOnlyOnOk) {
    ScratchFolder folder;
    UseFiles(folder, "", "text");
    SendMessageA(dialog, WM_COMMAND, IDC_CLIPBOARD, 0);
    DialogScript script(
        {ChooseInOpenDialog("target.txt", 0, IDCANCEL), ChooseInOpenDialog("target.txt")});
    SendMessageA(dialog, WM_COMMAND, IDC_TARGET_BROWSE, 0);
    EXPECT_FALSE(IsWindowEnabled(Item(IDC_TARGET_OPEN)));
    EXPECT_EQ(WindowText(Item(IDC_TARGET_NAME)), "< Clipboard >");
    SendMessageA(dialog, WM_COMMAND, IDC_TARGET_BROWSE, 0);
    EXPECT_TRUE(IsWindowEnabled(Item(IDC_TARGET_OPEN)));
    EXPECT_EQ(WindowText(Item(IDC_TARGET_NAME)), folder.Path("target.txt"));
}

// A drop as the shell makes it: the paths in UTF-16, each with its NUL, and one more NUL.
HDROP MakeDrop(const std::vector<std::string>& paths) {
    std::vector<std::wstring> widePaths;
    size_t size = sizeof(DROPFILES) + sizeof(wchar_t);
    for (const std::string& path : paths) {
        widePaths.push_back(PathOf(path).wstring());
        size += (widePaths.back().size() + 1) * sizeof(wchar_t);
    }
    HGLOBAL block = GlobalAlloc(GHND, size);
    auto* files = static_cast<DROPFILES*>(GlobalLock(block));
    files->pFiles = sizeof(DROPFILES);
    files->fWide = TRUE;
    auto* names = reinterpret_cast<wchar_t*>(reinterpret_cast<char*>(files) + sizeof(DROPFILES));
    for (const std::wstring& path : widePaths) {
        std::memcpy(names, path.c_str(), (path.size() + 1) * sizeof(wchar_t));
        names += path.size() + 1;
    }
    GlobalUnlock(block);
    return static_cast<HDROP>(block);
}

TEST_F(MainWindow, OneDroppedFileBecomesTheMapperOrTheTarget) {
    ScratchFolder folder;
    SendMessageA(dialog, WM_COMMAND, IDC_CLIPBOARD, 0);

    SendMessageA(Item(IDC_MAPPER_NAME), WM_DROPFILES,
                 reinterpret_cast<WPARAM>(MakeDrop({folder.Path("m.n2n")})), 0);
    EXPECT_EQ(WindowText(Item(IDC_MAPPER_NAME)), folder.Path("m.n2n"));
    EXPECT_EQ(Settings.mapperDir, folder.Directory());
    EXPECT_STREQ(Settings.mapperName, "m.n2n");
    EXPECT_FALSE(IsWindowEnabled(Item(IDC_TARGET_OPEN)));

    // A folder is taken like a file; on the target field it ends clipboard mode.
    const std::string sub = folder.Path("sub");
    SendMessageA(Item(IDC_TARGET_NAME), WM_DROPFILES, reinterpret_cast<WPARAM>(MakeDrop({sub})), 0);
    EXPECT_EQ(WindowText(Item(IDC_TARGET_NAME)), sub);
    EXPECT_EQ(Settings.targetDir, folder.Directory());
    EXPECT_STREQ(Settings.targetName, "sub");
    EXPECT_TRUE(IsWindowEnabled(Item(IDC_TARGET_OPEN)));
}

// The two ways the user gives the main dialog a target file by hand.
enum class Way { dropped, chosen };

void GiveTarget(HWND dialog, Way way, const std::string& path) {
    if (way == Way::dropped) {
        SendMessageA(GetDlgItem(dialog, IDC_TARGET_NAME), WM_DROPFILES,
                     reinterpret_cast<WPARAM>(MakeDrop({path})), 0);
        return;
    }
    DialogScript script({ChooseInOpenDialog(path)});
    SendMessageA(dialog, WM_COMMAND, IDC_TARGET_BROWSE, 0);
    EXPECT_EQ(script.StepsTaken(), 1u);
}

// Names that the tests' code page, 1252 (cmake/wine.cmake), lacks. Łódź.txt lies beside
// Lódz.txt, the look-alike that a conversion to the code page makes of it by best fit.
const std::string lodz = Utf8(u8"Łódź.txt");
const std::string lookAlike = Utf8(u8"Lódz.txt");

TEST_F(MainWindow, ATargetBeyondTheCodePageIsTakenAndWrittenWhole) {
    for (const Way way : {Way::dropped, Way::chosen}) {
        SCOPED_TRACE(way == Way::dropped ? "dropped" : "chosen");
        ScratchFolder folder;
        UseFiles(folder, "cat\r\ndog\r\n", "");
        WriteBytes(folder.Path(lodz), "cat concat");
        WriteBytes(folder.Path(lookAlike), "cat concat");
        GiveTarget(dialog, way, folder.Path(lodz));
        EXPECT_EQ(WindowName(Item(IDC_TARGET_NAME)), folder.Path(lodz));
        EXPECT_STREQ(Settings.targetName, lodz.c_str());
        MessageBoxWatcher watcher;
        SendMessageA(dialog, WM_COMMAND, IDC_FORWARD, 0);
        EXPECT_EQ(watcher.Texts(), std::vector<std::string>{});
        EXPECT_EQ(ReadBytes(folder.Path(lodz)), "dog condog");
        EXPECT_EQ(ReadBytes(folder.Path(lookAlike)), "cat concat");
    }
}

TEST_F(MainWindow, DroppedNamesBeyondTheCodePageGoForwardAndBack) {
    ScratchFolder folder;
    const std::string mapper = folder.Path(Utf8(u8"правила.n2n"));
    const std::string target = folder.Path(Utf8(u8"目标.txt"));
    WriteBytes(mapper, "cat\r\ndog\r\n");
    WriteBytes(target, "cat concat");
    for (const auto& [field, path] :
         {std::pair{IDC_MAPPER_NAME, mapper}, {IDC_TARGET_NAME, target}}) {
        SendMessageA(Item(field), WM_DROPFILES, reinterpret_cast<WPARAM>(MakeDrop({path})), 0);
        EXPECT_EQ(WindowName(Item(field)), path);
    }
    MessageBoxWatcher watcher;
    SendMessageA(dialog, WM_COMMAND, IDC_FORWARD, 0);
    EXPECT_EQ(ReadBytes(target), "dog condog");
    SendMessageA(dialog, WM_COMMAND, IDC_REVERSE, 0);
    EXPECT_EQ(ReadBytes(target), "cat concat");
    EXPECT_EQ(watcher.Texts(), std::vector<std::string>{});
    EXPECT_EQ(folder.Names(),
              (std::vector<std::string>{Utf8(u8"правила.n2n"), Utf8(u8"目标.txt")}));
}

// A path that fits the settings' 260 bytes in UTF-16 but not in UTF-8 is refused, by drop and
// by the chooser alike, never taken as the shorter look-alike that the code page makes of it.
TEST_F(MainWindow, APathTooLongInUtf8IsRefused) {
    ScratchFolder folder;
    std::string longFolder;
    for (int i = 0; i < 110; ++i) longFolder += Utf8(u8"ł");
    std::filesystem::create_directory(PathOf(folder.Path(longFolder)));
    const std::string path = folder.Path(longFolder) + "\\a.txt";
    WriteBytes(path, "");
    ASSERT_GT(path.size(), 259u);
    ASSERT_LT(PathOf(path).wstring().size(), 259u);
    for (const Way way : {Way::dropped, Way::chosen}) {
        SCOPED_TRACE(way == Way::dropped ? "dropped" : "chosen");
        UseFiles(folder, "", "");
        GiveTarget(dialog, way, path);
        EXPECT_EQ(Settings.targetDir, folder.Directory());
        EXPECT_STREQ(Settings.targetName, "target.txt");
        EXPECT_EQ(WindowName(Item(IDC_TARGET_NAME)), ProgramFile("sample.txt"));
    }
}

TEST_F(MainWindow, TwoFilesOrTooLongAPathChangeNothing) {
    const std::string before = WindowText(Item(IDC_TARGET_NAME));
    SendMessageA(dialog, WM_COMMAND, IDC_CLIPBOARD, 0);
    const std::string tooLong = "C:\\" + std::string(300, 'x') + ".txt";
    for (const std::vector<std::string>& paths :
         {std::vector<std::string>{"C:\\a.txt", "C:\\b.txt"}, std::vector<std::string>{tooLong}}) {
        SendMessageA(Item(IDC_TARGET_NAME), WM_DROPFILES, reinterpret_cast<WPARAM>(MakeDrop(paths)),
                     0);
        EXPECT_EQ(WindowText(Item(IDC_TARGET_NAME)), "< Clipboard >");
        EXPECT_STREQ(Settings.targetName, "sample.txt");
        EXPECT_FALSE(IsWindowEnabled(Item(IDC_TARGET_OPEN)));
    }
}

struct EditorsState {
    bool checked;
    bool programEnabled;
    std::string program;
    std::string commandLine;
};

DialogScript::Step ReadEditors(EditorsState& state, std::function<void(HWND)> then) {
    return [&state, then](HWND editors) {
        state = {IsDlgButtonChecked(editors, IDC_EDITOR_ASSOCIATED) == BST_CHECKED,
                 IsWindowEnabled(GetDlgItem(editors, IDC_EDITOR_PROGRAM)) != 0,
                 WindowName(GetDlgItem(editors, IDC_EDITOR_PROGRAM)),
                 ItemText(editors, IDC_EDITOR_TEMPLATE)};
        then(editors);
    };
}

TEST_F(MainWindow, EditorsDialogOpensAsTheSettingsSay) {
    // The program's name is beyond the code page, and shown whole.
    std::strcpy(Settings.editorDir, "C:\\Tools\\");
    std::strcpy(Settings.editorName, Utf8(u8"編集.exe").c_str());
    std::strcpy(Settings.commandLineTemplate, "-f %m");
    EditorsState associated, custom;
    DialogScript script({ReadEditors(associated, [](HWND d) { Click(d, IDCANCEL); }),
                         ReadEditors(custom, [](HWND d) { Click(d, IDCANCEL); })});
    Settings.useCustomEditor = 0;
    SendMessageA(dialog, WM_COMMAND, IDM_MAPPER_EDITOR, 0);
    Settings.useCustomEditor = 5;
    SendMessageA(dialog, WM_COMMAND, IDM_MAPPER_EDITOR, 0);
    ASSERT_EQ(script.StepsTaken(), 2u);
    EXPECT_TRUE(associated.checked);
    EXPECT_FALSE(associated.programEnabled);
    EXPECT_FALSE(custom.checked);
    EXPECT_TRUE(custom.programEnabled);
    EXPECT_EQ(custom.program, Utf8(u8"C:\\Tools\\編集.exe"));
    EXPECT_EQ(custom.commandLine, "-f %m");
    EXPECT_EQ(Settings.useCustomEditor, 5);
}

TEST_F(MainWindow, EditorsOkStoresTheTemplateButNotATypedProgram) {
    std::strcpy(Settings.editorDir, "C:\\Tools\\");
    std::strcpy(Settings.editorName, "ed.exe");
    Settings.useCustomEditor = 5;
    const std::string longTemplate = "-x " + std::string(300, 't');
    DialogScript script({[&](HWND editors) {
        SetDlgItemTextA(editors, IDC_EDITOR_PROGRAM, "C:\\Other\\other.exe");
        SetDlgItemTextA(editors, IDC_EDITOR_TEMPLATE, longTemplate.c_str());
        Click(editors, IDOK);
    }});
    SendMessageA(dialog, WM_COMMAND, IDM_MAPPER_EDITOR, 0);
    ASSERT_EQ(script.StepsTaken(), 1u);
    EXPECT_STREQ(Settings.editorDir, "C:\\Tools\\");
    EXPECT_STREQ(Settings.editorName, "ed.exe");
    EXPECT_EQ(Settings.commandLineTemplate, longTemplate.substr(0, 259));
    EXPECT_EQ(Settings.useCustomEditor, 1);
}

TEST_F(MainWindow, EditorsCheckBoxGreysTheProgramAndOkStoresIt) {
    Settings.useCustomEditor = 1;
    bool enabledAfterClick = true;
    DialogScript script({[&](HWND editors) {
        SendMessageA(GetDlgItem(editors, IDC_EDITOR_ASSOCIATED), BM_CLICK, 0, 0);
        enabledAfterClick = IsWindowEnabled(GetDlgItem(editors, IDC_EDITOR_TEMPLATE)) != 0;
        Click(editors, IDOK);
    }});
    SendMessageA(dialog, WM_COMMAND, IDM_MAPPER_EDITOR, 0);
    EXPECT_FALSE(enabledAfterClick);
    EXPECT_EQ(Settings.useCustomEditor, 0);
}

TEST_F(MainWindow, EditorBrowseThenCancelKeepsOnlyTheFileType) {
    std::strcpy(Settings.editorDir, "C:\\Tools\\");
    std::strcpy(Settings.editorName, "ed.exe");
    Settings.editorFilterIndex = 1;
    const std::string recorder = ProgramFile("record_command_line.exe");
    std::string shown;
    // The chooser runs inside the click on "&Browse..", and the Editors dialog is then
    // cancelled.
    DialogScript script({
        [&](HWND editors) {
            Click(editors, IDC_EDITOR_BROWSE);
            shown = ItemText(editors, IDC_EDITOR_PROGRAM);
            Click(editors, IDCANCEL);
        },
        ChooseInOpenDialog(recorder, 2),
    });
    SendMessageA(dialog, WM_COMMAND, IDM_MAPPER_EDITOR, 0);
    EXPECT_STREQ(Settings.editorDir, "C:\\Tools\\");
    EXPECT_STREQ(Settings.editorName, "ed.exe");
    EXPECT_EQ(shown, recorder);
    EXPECT_EQ(Settings.editorFilterIndex, 2);
}

// The template is a text of the code page, here with an e with an acute accent of the code
// page 1252, and the mapper's name beyond it: both reach the editor whole.
TEST_F(MainWindow, MapperButtonStartsTheEditorWithTheTemplate) {
    ScratchFolder folder;
    UseFiles(folder, "", "");
    const std::string mapper = Utf8(u8"правила.n2n");
    std::strcpy(Settings.mapperName, mapper.c_str());
    const std::string recorded = ProgramFile("command_line.txt");
    std::filesystem::remove(recorded);
    char directory[300] = {};
    ModuleDirectory(directory);
    std::strcpy(Settings.editorDir, directory);
    std::strcpy(Settings.editorName, "record_command_line.exe");
    std::strcpy(Settings.commandLineTemplate, "-f %m -q caf\xE9 100%%");
    Settings.useCustomEditor = 1;

    SendMessageA(dialog, WM_COMMAND, IDC_MAPPER_OPEN, 0);
    for (int tries = 0; tries < 100 && !std::filesystem::exists(recorded); ++tries) Sleep(100);
    ASSERT_TRUE(std::filesystem::exists(recorded));
    const std::string commandLine = ReadBytes(recorded);
    // After the mapper the template goes on as it stands, percent signs and all.
    const std::string parameters = " -f " + folder.Path(mapper) + Utf8(u8" -q café 100%%");
    ASSERT_GE(commandLine.size(), parameters.size());
    EXPECT_EQ(commandLine.substr(commandLine.size() - parameters.size()), parameters);
    std::filesystem::remove(recorded);
}

// An editor that is a batch file runs under the command interpreter, where an "&" in an
// unquoted path starts a command of its own. Wine's cmd does that as Windows' does: before
// the path was quoted, this mapper made a folder INJECTED beside the editor.
TEST_F(MainWindow, MapperButtonStartsABatchEditorWithNothingElse) {
    ScratchFolder folder;
    WriteBytes(folder.Path("editor.bat"), "@echo off\r\necho %*> \"%~dp0received.txt\"\r\n");
    const std::string mapperDir = folder.Directory() + "R&mkdir INJECTED&\\";
    const std::string quoted = "\"" + mapperDir + "m.n2n\"";
    char workingDirectory[MAX_PATH];
    GetCurrentDirectoryA(MAX_PATH, workingDirectory);
    SetCurrentDirectoryA(folder.Directory().c_str());
    for (const bool fromArgument : {false, true}) {
        SCOPED_TRACE(fromArgument ? "the start-up argument" : "the configuration");
        if (fromArgument) {
            Close();
            Open(quoted.c_str());
        } else {
            std::strcpy(Settings.mapperDir, mapperDir.c_str());
            std::strcpy(Settings.mapperName, "m.n2n");
        }
        std::strcpy(Settings.editorDir, folder.Directory().c_str());
        std::strcpy(Settings.editorName, "editor.bat");
        std::strcpy(Settings.commandLineTemplate, "%m");
        Settings.useCustomEditor = 1;

        SendMessageA(dialog, WM_COMMAND, IDC_MAPPER_OPEN, 0);
        const std::string received = folder.Path("received.txt");
        for (int tries = 0; tries < 100 && !std::filesystem::exists(received); ++tries) {
            Sleep(100);
        }
        // A command after the editor's would come once the editor has ended.
        Sleep(1000);
        EXPECT_EQ(ReadBytes(received), quoted + "\r\n");
        EXPECT_FALSE(std::filesystem::exists(folder.Path("INJECTED")));
        std::filesystem::remove(received);
        std::filesystem::remove(folder.Path("INJECTED"));
    }
    SetCurrentDirectoryA(workingDirectory);
}

TEST_F(MainWindow, AboutShowsTheTextsAndWritesTheShortcut) {
    std::filesystem::remove(ProgramFile("about.url"));
    std::vector<std::string> texts;
    DialogScript script({
        [&](HWND about) {
            for (int id : {IDC_ABOUT_LINE1, IDC_ABOUT_LINE2, IDC_WEB_LABEL, IDC_WEB_ADDRESS}) {
                texts.push_back(ItemText(about, id));
            }
            Click(about, IDC_WEB_ADDRESS);
            Click(about, IDC_WEB_ADDRESS);
            // The web button leaves the dialog open; Escape ends it.
            EXPECT_TRUE(IsWindow(about));
            Click(about, IDCANCEL);
        },
        [](HWND about) { SendMessageA(about, WM_SYSCOMMAND, SC_CLOSE, 0); },
    });
    SendMessageA(dialog, WM_COMMAND, IDM_ABOUT, 0);
    SendMessageA(dialog, WM_COMMAND, IDM_ABOUT, 0);
    ASSERT_EQ(script.StepsTaken(), 2u);

    char plain[4][unscrambleKeyLength];
    const std::vector<std::string> expected = {
        Unscramble(AboutLine1, plain[0]), Unscramble(AboutLine2, plain[1]),
        Unscramble(WebLabel, plain[2]), Unscramble(WebAddress, plain[3])};
    EXPECT_EQ(texts, expected);

    char header[shortcutHeaderLength];
    const std::string shortcut = ReadBytes(ProgramFile("about.url"));
    EXPECT_EQ(shortcut.size(), 51u);
    EXPECT_EQ(shortcut, Unscramble(ShortcutHeader, header) + expected[3] + std::string(1, '\0'));
    std::filesystem::remove(ProgramFile("about.url"));
}

}  // namespace
