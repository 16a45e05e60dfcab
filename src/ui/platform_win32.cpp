// The Windows program's half of the platform (platform.h) and of the main window's seam
// (window_platform.h): texts from the resources, message boxes owned by the main dialog, its
// status bar, the "&Target.." button that says whether the target is the clipboard, and the
// dialog's size and place.
#include <windows.h>

#include "common/platform.h"
#include "resource_ids.h"
#include "ui/window_sizing.h"
#include "window/app_handles_win32.h"
#include "window/window_platform.h"

int LoadText(int id, char* buffer, int limit) {
    return LoadStringA(appInstance, static_cast<UINT>(id), buffer, limit);
}

void ShowMessageBox(int, const char* text, const char* caption) {
    MessageBoxA(mainWindow, text, caption, MB_OK);
}

void SetStatusText(const char* text) {
    HWND statusBar = GetDlgItem(mainWindow, IDC_STATUS_BAR);
    SetWindowTextA(statusBar, text);
    // Painted at once: "Transforming..." is set just before the work, during which the program
    // serves no messages, so the paint that the new text asks for would come only after the
    // result line has replaced it.
    UpdateWindow(statusBar);
}

void ShowWaitCursor(bool waiting) {
    // The program serves no messages while it transforms, so the cursor set here stays until
    // the next one is set; the dialog's own class cursor then takes over again.
    SetCursor(LoadCursorA(nullptr, waiting ? IDC_WAIT : IDC_ARROW));
}

bool TargetIsClipboard() { return !IsWindowEnabled(GetDlgItem(mainWindow, IDC_TARGET_OPEN)); }

void SetTargetIsClipboard(bool clipboard) {
    EnableWindow(GetDlgItem(mainWindow, IDC_TARGET_OPEN), clipboard ? FALSE : TRUE);
}

void GetMainWindowSize(int& width, int& height) {
    RECT rectangle;
    GetWindowRect(mainWindow, &rectangle);
    width = rectangle.right - rectangle.left;
    height = rectangle.bottom - rectangle.top;
}

void MoveMainWindow(int left, int top, int width, int height) {
    // Not repainted: the window is not shown yet when the configuration places it.
    MoveWindow(mainWindow, left, top, width, height, FALSE);
    // A remembered place that no screen shows (a monitor since removed, a hand-edited conf)
    // would open the window out of sight and store it there again; it is moved onto the
    // nearest screen, at the size the system has given the window.
    RECT window;
    GetWindowRect(mainWindow, &window);
    POINT place = VisiblePlace(window);
    if (place.x != window.left || place.y != window.top) {
        RectToSize(window);
        MoveWindow(mainWindow, place.x, place.y, window.right, window.bottom, FALSE);
    }
}

int MainWindowExtraWidth() { return lastWidth - minWidth; }
