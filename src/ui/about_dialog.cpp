/*
 * Fills the About dialog from the shared identification texts and answers its buttons.
 * AboutDialogProc hands the messages to OnInitDialog and OnCommand, and the web address button
 * goes on to OpenWebShortcut, which builds the shortcut's text, writes it beside the executable
 * and opens it through the shell. The identification texts must be filled before the dialog opens,
 * as they are copied into the controls once.
 */
#include "ui/about_dialog.h"

#include <cstring>

#include "common/buffer_sizes.h"
#include "common/paths.h"
#include "common/scrambled_constants.h"
#include "files/target_transfer.h"
#include "resource_ids.h"
#include "ui/identification_texts.h"
#include "window/name_calls_win32.h"

namespace {

const char shortcutFileName[] = "about.url";

BOOL OnInitDialog(HWND dialog) {
    SetDlgItemTextA(dialog, IDC_ABOUT_LINE1, aboutLine1);
    SetDlgItemTextA(dialog, IDC_ABOUT_LINE2, aboutLine2);
    SetDlgItemTextA(dialog, IDC_WEB_ADDRESS, webAddress);
    SetDlgItemTextA(dialog, IDC_WEB_LABEL, webLabel);
    return TRUE;
}

BOOL OnCommand(HWND dialog, int id, int notification) {
    // A click has code 0, and so have the IDOK and IDCANCEL that the dialog manager sends for
    // Enter and Esc.
    if (notification != 0) return FALSE;
    switch (id) {
        case IDOK:
        case IDCANCEL:
            EndDialog(dialog, IDOK);
            return TRUE;
        case IDC_WEB_ADDRESS:
            OpenWebShortcut(webAddress, shortcutFileName);
            return TRUE;
    }
    return FALSE;
}

}  // namespace

int OpenWebShortcut(const char* address, const char* fileName) {
    char path[composeBufferSize];
    PathBesideProgram(path, fileName);
    char content[composeBufferSize] = {};
    char header[composeBufferSize] = {};
    std::strcpy(content, Unscramble(ShortcutHeader, header));
    // The last 1 keeps room for the NUL that strncat adds after the characters it copies.
    std::strncat(content, address, sizeof content - std::strlen(content) - 1);
    // The content's NUL is the file's last byte.
    if (!WriteWholeFile(path, static_cast<ptrdiff_t>(std::strlen(content) + 1), content)) return 0;
    OpenWithShell(path);
    return 1;
}

INT_PTR CALLBACK AboutDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM) {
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
