#include "ui/name_fields.h"

#include <shellapi.h>

#include <cstring>

#include "common/buffer_sizes.h"
#include "common/file_names_win32.h"
#include "common/paths.h"
#include "resource_ids.h"
#include "window/app_handles_win32.h"
#include "window/name_calls_win32.h"
#include "window/settings.h"
#include "window/window_platform.h"

namespace {

WNDPROC mapperFieldOldProc = nullptr;
WNDPROC targetFieldOldProc = nullptr;

// Takes the one dropped file: the field shows it and it becomes the mapper or the target.
// The path is fetched in UTF-16 and kept in UTF-8, so that a name beyond the code page stays
// whole. A path that does not fit the settings' buffers in UTF-8 is refused, never cut into
// another file's name; one of 260 UTF-16 characters or more never fits there.
void TakeDroppedFile(HWND field, HDROP drop) {
    UINT length = DragQueryFileW(drop, 0, nullptr, 0);
    if (length + 1 > static_cast<UINT>(pathBufferSize)) return;
    wchar_t widePath[pathBufferSize];
    DragQueryFileW(drop, 0, widePath, length + 1);
    char path[pathBufferSize];
    if (!NameFromWide(widePath, path, pathBufferSize)) return;
    ShowName(field, path);

    char* name = SplitPathName(path);
    bool isTarget = GetDlgCtrlID(field) == IDC_TARGET_NAME;
    std::strcpy(isTarget ? Settings.targetName : Settings.mapperName, name);
    *name = '\0';
    std::strcpy(isTarget ? Settings.targetDir : Settings.mapperDir, path);
    // A file dropped as the target ends clipboard mode.
    if (isTarget) SetTargetIsClipboard(false);
}

// Scrolls the field to the end of its path, the file's name, which a long path would push
// out of view: back to the first character, then on until the caret after the last one is
// in view.
void ShowTheName(HWND field) {
    int length = GetWindowTextLengthW(field);
    SendMessageA(field, EM_SETSEL, 0, 0);
    SendMessageA(field, EM_SCROLLCARET, 0, 0);
    SendMessageA(field, EM_SETSEL, length, length);
    SendMessageA(field, EM_SCROLLCARET, 0, 0);
}

// Enter, with Ctrl or without: the key and the characters that it makes.
bool IsEnter(UINT message, WPARAM wParam) {
    return (message == WM_KEYDOWN && wParam == VK_RETURN) ||
           (message == WM_CHAR && (wParam == '\r' || wParam == '\n'));
}

}  // namespace

void InstallNameFields(HWND dialog) {
    HWND mapperField = GetDlgItem(dialog, IDC_MAPPER_NAME);
    HWND targetField = GetDlgItem(dialog, IDC_TARGET_NAME);
    // Subclassed in UTF-16, as the fields of the Unicode main dialog are, so that the texts
    // that pass through NameFieldProc are never converted to the code page.
    mapperFieldOldProc = reinterpret_cast<WNDPROC>(
        SetWindowLongPtrW(mapperField, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(NameFieldProc)));
    targetFieldOldProc = reinterpret_cast<WNDPROC>(
        SetWindowLongPtrW(targetField, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(NameFieldProc)));
    DragAcceptFiles(mapperField, TRUE);
    DragAcceptFiles(targetField, TRUE);
}

void RemoveNameFields(HWND dialog) {
    SetWindowLongPtrW(GetDlgItem(dialog, IDC_MAPPER_NAME), GWLP_WNDPROC,
                      reinterpret_cast<LONG_PTR>(mapperFieldOldProc));
    SetWindowLongPtrW(GetDlgItem(dialog, IDC_TARGET_NAME), GWLP_WNDPROC,
                      reinterpret_cast<LONG_PTR>(targetFieldOldProc));
}

LRESULT CALLBACK NameFieldProc(HWND field, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_DROPFILES) {
        HDROP drop = reinterpret_cast<HDROP>(wParam);
        // Two or more files change nothing at all.
        if (DragQueryFileW(drop, 0xFFFFFFFF, nullptr, 0) == 1) TakeDroppedFile(field, drop);
        DragFinish(drop);
        return 0;
    }
    // Enter does nothing in a name field. A multi-line edit control in a dialog takes it for
    // the dialog's default button, and this dialog has none, so that is IDOK, the id that the
    // status bar has: Wine's moves the focus to the status bar.
    if (IsEnter(message, wParam)) return 0;
    WNDPROC oldProc =
        GetDlgCtrlID(field) == IDC_MAPPER_NAME ? mapperFieldOldProc : targetFieldOldProc;
    LRESULT result = CallWindowProcW(oldProc, field, message, wParam, lParam);
    switch (message) {
        case WM_GETDLGCODE:
            // Asked for, so that the dialog manager gives the field the key, which ends here,
            // rather than press the default button itself.
            if (lParam != 0) {
                const MSG* key = reinterpret_cast<const MSG*>(lParam);
                if (IsEnter(key->message, key->wParam)) result |= DLGC_WANTMESSAGE;
            }
            break;
        case WM_SETTEXT:
        case WM_SIZE:
            // A new path or a new width shows the name again.
            ShowTheName(field);
            break;
    }
    return result;
}
