// The real main dialog in the test's own process, opened fresh for every test, with the
// helpers its tests share: the texts of windows, the files beside the program, and a pump
// for the messages that the program's loop would serve.
#pragma once

#include <windows.h>

#include <commctrl.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>

#include "common/paths.h"
#include "common/scrambled_constants.h"
#include "process_windows.h"
#include "resource_ids.h"
#include "support/test_files.h"
#include "ui/icon_dialog_class.h"
#include "ui/identification_texts.h"
#include "ui/main_dialog.h"
#include "window/app_handles_win32.h"
#include "window/settings.h"

inline std::string ProgramFile(const char* name) {
    char path[300];
    PathBesideProgram(path, name);
    return path;
}

// Serves the messages that are waiting, in UTF-16 as the program's loop does.
inline void Pump() {
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
        if (message.message == WM_QUIT) continue;
        if (IsWindow(mainWindow) && IsDialogMessageW(mainWindow, &message)) continue;
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
}

class MainWindow : public testing::Test {
protected:
    static void SetUpTestSuite() {
        appInstance = GetModuleHandleA(nullptr);
        INITCOMMONCONTROLSEX controls = {sizeof controls, ICC_BAR_CLASSES};
        InitCommonControlsEx(&controls);
        RegisterIconDialogClass();
        Unscramble(AboutLine1, aboutLine1);
        Unscramble(AboutLine2, aboutLine2);
    }

    void SetUp() override {
        std::filesystem::remove(ProgramFile("conf"));
        Open();
    }

    void TearDown() override {
        Close();
        std::filesystem::remove(ProgramFile("conf"));
    }

    void Open(const char* argument = nullptr) {
        dialog = CreateMainDialog(argument);
        ASSERT_NE(dialog, nullptr);
        Pump();
    }

    void Close() {
        if (IsWindow(dialog)) SendMessageA(dialog, WM_CLOSE, 0, 0);
        Pump();
    }

    HWND Item(int id) { return GetDlgItem(dialog, id); }

    // The dialog procedure's own answer to a command.
    INT_PTR Command(int id, int notification) {
        return MainDialogProc(dialog, WM_COMMAND, MAKEWPARAM(id, notification), 0);
    }

    std::string StatusText() {
        char text[300] = {};
        SendMessageA(Item(IDC_STATUS_BAR), SB_GETTEXTA, 0, reinterpret_cast<LPARAM>(text));
        return text;
    }
    bool StatusIsSimple() { return SendMessageA(Item(IDC_STATUS_BAR), SB_ISSIMPLE, 0, 0) != 0; }
    // In simple mode the status bar reads its simple text as part 0.
    std::string SimpleText() { return StatusIsSimple() ? StatusText() : "(not in simple mode)"; }

    // Points the settings at a mapper and a target file in `folder`.
    void UseFiles(const ScratchFolder& folder, const std::string& mapper,
                  const std::string& target) {
        WriteBytes(folder.Path("rules.n2n"), mapper);
        WriteBytes(folder.Path("target.txt"), target);
        std::snprintf(Settings.mapperDir, sizeof Settings.mapperDir, "%s",
                      folder.Directory().c_str());
        std::strcpy(Settings.mapperName, "rules.n2n");
        std::snprintf(Settings.targetDir, sizeof Settings.targetDir, "%s",
                      folder.Directory().c_str());
        std::strcpy(Settings.targetName, "target.txt");
    }

    HWND dialog = nullptr;
};
