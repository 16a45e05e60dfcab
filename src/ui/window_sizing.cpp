#include "ui/window_sizing.h"

#include <algorithm>
#include <climits>

#include "resource_ids.h"
#include "window/settings.h"

int minWidth = 0;
int fixedHeight = 0;
int lastWidth = 0;

namespace {

RECT WindowSize(HWND window) {
    RECT rectangle;
    GetWindowRect(window, &rectangle);
    RectToSize(rectangle);
    return rectangle;
}

// The start of a span from `start` to `end` moved into [low, high) as far as that takes; a span
// too long for it starts at `low`. Taken in 64 bits, since a hand-edited conf may place a
// window anywhere.
LONG ShiftInto(LONG start, LONG end, LONG low, LONG high) {
    long long length = static_cast<long long>(end) - start;
    return static_cast<LONG>(std::max<long long>(low, std::min<long long>(start, high - length)));
}

}  // namespace

POINT VisiblePlace(const RECT& window) {
    // The strip that the user drags the window by: the top frame and the caption.
    RECT titleBar = window;
    long long stripHeight = GetSystemMetrics(SM_CYSIZEFRAME) + GetSystemMetrics(SM_CYCAPTION);
    titleBar.bottom = static_cast<LONG>(std::min<long long>(window.top + stripHeight, LONG_MAX));
    if (MonitorFromRect(&titleBar, MONITOR_DEFAULTTONULL) != nullptr) {
        return {window.left, window.top};
    }
    MONITORINFO monitor = {};
    monitor.cbSize = sizeof monitor;
    if (!GetMonitorInfoA(MonitorFromRect(&window, MONITOR_DEFAULTTONEAREST), &monitor)) {
        return {window.left, window.top};
    }
    const RECT& work = monitor.rcWork;
    return {ShiftInto(window.left, window.right, work.left, work.right),
            ShiftInto(window.top, window.bottom, work.top, work.bottom)};
}

void RectToSize(RECT& rectangle) {
    rectangle.right -= rectangle.left;
    rectangle.bottom -= rectangle.top;
}

BOOL MoveChildBy(HWND parent, HWND child, int dx, int dy, int dWidth, int dHeight, BOOL repaint) {
    // While the dialog is being created its controls do not exist yet.
    RECT rectangle;
    if (!GetWindowRect(child, &rectangle)) return FALSE;
    POINT corners[2] = {{rectangle.left, rectangle.top}, {rectangle.right, rectangle.bottom}};
    ScreenToClient(parent, &corners[0]);
    ScreenToClient(parent, &corners[1]);
    rectangle = {corners[0].x, corners[0].y, corners[1].x, corners[1].y};
    RectToSize(rectangle);
    return MoveWindow(child, rectangle.left + dx, rectangle.top + dy, rectangle.right + dWidth,
                      rectangle.bottom + dHeight, repaint);
}

void CaptureSizeLimits(HWND dialog) {
    RECT size = WindowSize(dialog);
    minWidth = size.right;
    lastWidth = minWidth;
    fixedHeight = size.bottom;
}

void OnSizing(WPARAM edge, RECT* proposed) {
    // The correction moves the dragged side back, so the opposite side stays where it is.
    bool left = edge == WMSZ_LEFT || edge == WMSZ_TOPLEFT || edge == WMSZ_BOTTOMLEFT;
    bool right = edge == WMSZ_RIGHT || edge == WMSZ_TOPRIGHT || edge == WMSZ_BOTTOMRIGHT;
    bool top = edge == WMSZ_TOP || edge == WMSZ_TOPLEFT || edge == WMSZ_TOPRIGHT;
    bool bottom = edge == WMSZ_BOTTOM || edge == WMSZ_BOTTOMLEFT || edge == WMSZ_BOTTOMRIGHT;
    if (proposed->right - proposed->left < minWidth) {
        if (left) proposed->left = proposed->right - minWidth;
        if (right) proposed->right = proposed->left + minWidth;
    }
    if (proposed->bottom - proposed->top != fixedHeight) {
        if (top) proposed->top = proposed->bottom - fixedHeight;
        if (bottom) proposed->bottom = proposed->top + fixedHeight;
    }
}

void OnSize(HWND dialog) {
    // A minimised window is narrower than the minimum, so minimising changes nothing here
    // and restoring brings back a change of 0.
    RECT size = WindowSize(dialog);
    if (size.right >= minWidth) {
        int change = size.right - lastWidth;
        MoveChildBy(dialog, GetDlgItem(dialog, IDC_MAPPER_NAME), 0, 0, change, 0, TRUE);
        MoveChildBy(dialog, GetDlgItem(dialog, IDC_TARGET_NAME), 0, 0, change, 0, TRUE);
        lastWidth = size.right;
    }
    HWND statusBar = GetDlgItem(dialog, IDC_STATUS_BAR);
    if (statusBar != nullptr && IsWindowVisible(statusBar)) {
        SendMessageA(statusBar, WM_SIZE, SIZE_RESTORED, 0);
    }
}

void OnMove(HWND dialog) {
    RECT size = WindowSize(dialog);
    if (size.right >= minWidth) {
        Settings.windowLeft = size.left;
        Settings.windowTop = size.top;
    }
}
