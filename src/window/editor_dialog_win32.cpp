#include "window/editor_dialog_win32.h"

#include <cstring>
#include <initializer_list>

#include "common/buffer_sizes.h"
#include "common/paths.h"
#include "common/string_table.h"
#include "resource_ids.h"
#include "window/app_handles_win32.h"
#include "window/file_chooser_win32.h"
#include "window/name_calls_win32.h"
#include "window/settings.h"

char pendingEditorDir[pathBufferSize];
char pendingEditorName[pathBufferSize];

namespace {

// The program and the template matter only when the associated application is not used.
void EnableProgramControls(HWND dialog, bool enable) {
    for (int id : {IDC_EDITOR_PROGRAM, IDC_EDITOR_BROWSE, IDC_EDITOR_TEMPLATE}) {
        EnableWindow(GetDlgItem(dialog, id), enable ? TRUE : FALSE);
    }
}

// The program's path is a name, shown in UTF-16 as it is; the template beside it is a text
// of the code page, which the system converts for this Unicode dialog.
void ShowProgram(HWND dialog) {
    char path[joinedPathSize];
    JoinPath(path, pendingEditorDir, pendingEditorName);
    ShowName(GetDlgItem(dialog, IDC_EDITOR_PROGRAM), path);
}

BOOL OnInitDialog(HWND dialog) {
    bool associated = Settings.useCustomEditor == 0;
    CheckDlgButton(dialog, IDC_EDITOR_ASSOCIATED, associated ? BST_CHECKED : BST_UNCHECKED);
    EnableProgramControls(dialog, !associated);
    std::strcpy(pendingEditorDir, Settings.editorDir);
    std::strcpy(pendingEditorName, Settings.editorName);
    ShowProgram(dialog);
    SetDlgItemTextA(dialog, IDC_EDITOR_TEMPLATE, Settings.commandLineTemplate);
    return TRUE;
}

void BrowseForProgram(HWND dialog) {
    char extension[textLimit];
    char title[textLimit];
    LoadStringA(appInstance, IDS_EDITOR_EXTENSION, extension, textLimit);
    LoadStringA(appInstance, IDS_EDITOR_BROWSER_TITLE, title, textLimit);
    if (ChooseFile(pendingEditorDir, pendingEditorName, &Settings.editorFilterIndex,
                   BuildEditorFilter, extension, dialog, title, chooseExistingFile)) {
        ShowProgram(dialog);
    }
}

// The text typed into the Application field is never read: the program changes only
// through "&Browse..".
void StoreChoice(HWND dialog) {
    std::strcpy(Settings.editorDir, pendingEditorDir);
    std::strcpy(Settings.editorName, pendingEditorName);
    GetDlgItemTextA(dialog, IDC_EDITOR_TEMPLATE, Settings.commandLineTemplate, pathBufferSize);
    Settings.useCustomEditor = IsDlgButtonChecked(dialog, IDC_EDITOR_ASSOCIATED) ? 0 : 1;
}

BOOL OnCommand(HWND dialog, int id, int notification) {
    if (notification != 0) return FALSE;
    switch (id) {
        case IDC_EDITOR_ASSOCIATED:
            EnableProgramControls(dialog, !IsDlgButtonChecked(dialog, IDC_EDITOR_ASSOCIATED));
            return TRUE;
        case IDC_EDITOR_BROWSE:
            BrowseForProgram(dialog);
            return TRUE;
        case IDOK:
            StoreChoice(dialog);
            EndDialog(dialog, 1);
            return TRUE;
        case IDCANCEL:
            EndDialog(dialog, 1);
            return TRUE;
    }
    return FALSE;
}

}  // namespace

INT_PTR CALLBACK EditorDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM) {
    switch (message) {
        case WM_INITDIALOG:
            return OnInitDialog(dialog);
        case WM_COMMAND:
            return OnCommand(dialog, LOWORD(wParam), HIWORD(wParam));
        case WM_DESTROY:
            return TRUE;
    }
    return FALSE;
}
