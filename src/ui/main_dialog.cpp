/*
 * Runs the main window from its creation to its end: it shows the loaded settings in the fields
 * and turns buttons, menu commands and keys into calls to the other modules. CreateMainDialog
 * makes the window, and MainDialogProc passes its messages to the handlers. They share the global
 * Settings and the clipboard mode, and a handler that changes either must then call ShowPath or
 * ShowTargetName, since the fields do not follow by themselves.
 */
#include "ui/main_dialog.h"

#include "common/buffer_sizes.h"
#include "common/paths.h"
#include "common/scrambled_constants.h"
#include "common/string_table.h"
#include "engine/rule_options.h"
#include "resource_ids.h"
#include "ui/about_dialog.h"
#include "ui/identification_texts.h"
#include "ui/name_fields.h"
#include "ui/status_help.h"
#include "ui/window_sizing.h"
#include "window/app_handles_win32.h"
#include "window/command_line_mapper.h"
#include "window/config_file.h"
#include "window/editor_dialog_win32.h"
#include "window/editor_launch_win32.h"
#include "window/file_chooser_win32.h"
#include "window/name_calls_win32.h"
#include "window/settings.h"
#include "window/transform_command.h"
#include "window/window_platform.h"

namespace {

void ShowPath(HWND dialog, int fieldId, const char* directory, const char* name) {
    char path[joinedPathSize];
    JoinPath(path, directory, name);
    ShowName(GetDlgItem(dialog, fieldId), path);
}

// The mode has no variable of its own: TargetIsClipboard reads it from whether the IDC_TARGET_OPEN
// button is enabled.
void ShowTargetName(HWND dialog) {
    if (TargetIsClipboard()) {
        char text[textLimit];
        LoadStringA(appInstance, IDS_CLIPBOARD_TARGET_NAME, text, textLimit);
        SetDlgItemTextA(dialog, IDC_TARGET_NAME, text);
    } else {
        ShowPath(dialog, IDC_TARGET_NAME, Settings.targetDir, Settings.targetName);
    }
}

// Browses for the mapper or the target file; true when the user chose one.
bool Browse(HWND dialog, char* directory, char* name, int* filterIndex, FilterBuilder buildFilter,
            int extensionId, int titleId) {
    // The callers pass pointers straight into Settings, so after a true result the new directory
    // and name are already there to be shown.
    char extension[textLimit];
    char title[textLimit];
    LoadStringA(appInstance, extensionId, extension, textLimit);
    LoadStringA(appInstance, titleId, title, textLimit);
    return ChooseFile(directory, name, filterIndex, buildFilter, extension, dialog, title,
                      chooseExistingFile) != 0;
}

BOOL OnInitDialog(HWND dialog, LPARAM creationParameter) {
    // First of all: the configuration below already works on the window through it.
    mainWindow = dialog;
    // Comes before LoadSettings, which can move and resize the window.
    CaptureSizeLimits(dialog);
    // The fields are subclassed before any path is shown, because NameFieldProc scrolls each new
    // text to the file's name.
    InstallNameFields(dialog);
    CreateStatusBar(dialog);
    AttachMenu(dialog);
    Unscramble(WebAddress, webAddress);
    LoadSettings();
    // Taken after the stored settings, so that the argument replaces the mapper they name; a path
    // that does not fit leaves the stored one in place.
    if (creationParameter != 0) {
        TakeMapperFromArgument(reinterpret_cast<const char*>(creationParameter));
    }
    ShowPath(dialog, IDC_MAPPER_NAME, Settings.mapperDir, Settings.mapperName);
    ShowTargetName(dialog);
    Unscramble(WebLabel, webLabel);
    CreateControlTips(dialog);
    SetClassLongPtrA(
        dialog, GCLP_HICON,
        reinterpret_cast<LONG_PTR>(LoadIconA(appInstance, MAKEINTRESOURCEA(IDI_KESTROVA))));
    // The dialog manager then gives the focus to the first tab stop, "&Mapper..".
    return TRUE;
}

// Carries out a button only for a click (notification code 0), menu commands and the
// cancel command whatever the code. Returns whether the command was taken.
BOOL OnCommand(HWND dialog, int id, int notification) {
    // These commands are matched before the notification code is looked at, because a key from the
    // accelerator table arrives with code 1, not 0: F1 for the manual would otherwise be turned
    // away below.
    switch (id) {
        case IDCANCEL:
        case IDM_EXIT:
            // Leaving by menu or Esc takes the same way as the caption's close button, through
            // OnClose, so the settings are saved in each case. The message is posted, so this
            // handler returns before the window is destroyed.
            PostMessageA(dialog, WM_CLOSE, 0, 0);
            return TRUE;
        case IDM_MAPPER_EDITOR:
            // Unicode, as this dialog is, for the editor program's name that it shows.
            DialogBoxParamW(appInstance, L"Editors", dialog, EditorDialogProc, 0);
            return TRUE;
        case IDM_ABOUT:
            DialogBoxParamA(appInstance, "About", dialog, AboutDialogProc, 0);
            return TRUE;
        case IDM_CONTENT: {
            char path[composeBufferSize];
            PathBesideProgram(path, "manual.htm");
            OpenWithShell(path);
            return TRUE;
        }
    }
    if (notification != 0) return FALSE;
    switch (id) {
        case IDC_MAPPER_BROWSE:
            if (Browse(dialog, Settings.mapperDir, Settings.mapperName, &Settings.mapperFilterIndex,
                       BuildMapperFilter, IDS_MAPPER_EXTENSION, IDS_MAPPER_BROWSER_TITLE)) {
                ShowPath(dialog, IDC_MAPPER_NAME, Settings.mapperDir, Settings.mapperName);
            }
            return TRUE;
        case IDC_MAPPER_OPEN:
            OpenMapperInEditor();
            return TRUE;
        case IDC_TARGET_BROWSE:
            // A chosen target file ends clipboard mode; a cancelled chooser changes nothing.
            if (Browse(dialog, Settings.targetDir, Settings.targetName, &Settings.targetFilterIndex,
                       BuildTargetFilter, IDS_TARGET_EXTENSION, IDS_TARGET_BROWSER_TITLE)) {
                // The mode changes first, because ShowTargetName asks for it to choose between the
                // path and the clipboard's text.
                SetTargetIsClipboard(false);
                ShowTargetName(dialog);
            }
            return TRUE;
        case IDC_CLIPBOARD:
            SetTargetIsClipboard(true);
            ShowTargetName(dialog);
            return TRUE;
        // Clicks come only while the target is a file, since clipboard mode disables this button.
        case IDC_TARGET_OPEN: {
            char path[joinedPathSize];
            JoinPath(path, Settings.targetDir, Settings.targetName);
            OpenWithShell(path);
            return TRUE;
        }
        case IDC_FORWARD:
            TransformTarget(DirectionNumber(Direction::Forward));
            return TRUE;
        case IDC_REVERSE:
            TransformTarget(DirectionNumber(Direction::Reverse));
            return TRUE;
    }
    return FALSE;
}

void OnClose(HWND dialog) {
    // Saved while the window and its controls still exist: the save reads them.
    SaveSettings();
    // The fields get their own procedures back while they still exist; DestroyWindow destroys them
    // along with the dialog.
    RemoveNameFields(dialog);
    PostQuitMessage(0);
    // A modeless dialog is ended with DestroyWindow, not EndDialog. The quit request above does
    // not stop this call: it only makes the message loop end later.
    DestroyWindow(dialog);
}

}  // namespace

HWND CreateMainDialog(const char* argument) {
    // WM_INITDIALOG is handled inside this call, so the argument has been read by the time it
    // returns.
    return CreateDialogParamW(appInstance, L"MainDialog", nullptr, MainDialogProc,
                              reinterpret_cast<LPARAM>(argument));
}

INT_PTR CALLBACK MainDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_INITDIALOG:
            return OnInitDialog(dialog, lParam);
        case WM_COMMAND:
            return OnCommand(dialog, LOWORD(wParam), HIWORD(wParam));
        case WM_CLOSE:
            OnClose(dialog);
            return TRUE;
        case WM_SIZING:
            // The rectangle belongs to the drag in progress, and what OnSizing writes into it
            // becomes the window's new size.
            OnSizing(wParam, reinterpret_cast<RECT*>(lParam));
            return TRUE;
        case WM_SIZE:
            OnSize(dialog);
            return TRUE;
        case WM_MOVE:
            OnMove(dialog);
            return TRUE;
        case WM_NOTIFY:
            OnTooltipNotify(dialog, reinterpret_cast<const NMHDR*>(lParam),
                            GetDlgItem(dialog, IDC_STATUS_BAR), appInstance);
            return TRUE;
        case WM_MENUSELECT:
            OnMenuSelect(dialog, wParam, lParam);
            return TRUE;
    }
    return FALSE;
}
