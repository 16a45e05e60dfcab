#include "ui/status_help.h"

#include <commctrl.h>

#include "common/buffer_sizes.h"
#include "common/string_table.h"
#include "resource_ids.h"
#include "window/app_handles_win32.h"

namespace {

// A tip's long help is loaded with this limit; the longest has 55 characters.
constexpr int longHelpLimit = 100;

// The part of the status bar that simple mode shows.
constexpr WPARAM simplePart = SB_SIMPLEID;

// For MenuHelp: a command's help string has the command's own id (offset 0), and the list
// of popup menus with help of their own is empty.
UINT menuHelpIds[3] = {0, 0, 0};
static_assert(IDS_HELP_MAPPER_EDITOR == IDM_MAPPER_EDITOR && IDS_HELP_EXIT == IDM_EXIT &&
                  IDS_HELP_CONTENT == IDM_CONTENT && IDS_HELP_ABOUT == IDM_ABOUT,
              "a menu command's help needs the command's own id in res/strings.inc");
// ShowMenuBarHelp finds popup k's help at the first popup's id plus k.
static_assert(IDS_HELP_MENU_HELP == IDS_HELP_MENU_OPTIONS + 1,
              "the menu bar's popups need consecutive help ids in res/strings.inc");

// A control's tooltip is the string with the control's id plus this; its long help, which
// OnTooltipNotify finds by nothing but the control's id, the string with the id itself.
constexpr int tooltipIdOffset = 500;

struct ControlTip {
    int controlId;
    int helpId;
    int tipId;
};

constexpr ControlTip controlTips[] = {
    {IDC_MAPPER_BROWSE, IDS_HELP_MAPPER_BROWSE, IDS_TIP_MAPPER_BROWSE},
    {IDC_MAPPER_OPEN, IDS_HELP_MAPPER_OPEN, IDS_TIP_MAPPER_OPEN},
    {IDC_MAPPER_NAME, IDS_HELP_MAPPER_NAME, IDS_TIP_MAPPER_NAME},
    {IDC_TARGET_BROWSE, IDS_HELP_TARGET_BROWSE, IDS_TIP_TARGET_BROWSE},
    {IDC_CLIPBOARD, IDS_HELP_CLIPBOARD, IDS_TIP_CLIPBOARD},
    {IDC_TARGET_OPEN, IDS_HELP_TARGET_OPEN, IDS_TIP_TARGET_OPEN},
    {IDC_TARGET_NAME, IDS_HELP_TARGET_NAME, IDS_TIP_TARGET_NAME},
    {IDC_FORWARD, IDS_HELP_FORWARD, IDS_TIP_FORWARD},
    {IDC_REVERSE, IDS_HELP_REVERSE, IDS_TIP_REVERSE},
};

constexpr bool TextsFollowTheirControls() {
    for (const ControlTip& tip : controlTips) {
        if (tip.helpId != tip.controlId || tip.tipId != tip.controlId + tooltipIdOffset) {
            return false;
        }
    }
    return true;
}
static_assert(TextsFollowTheirControls(),
              "a control's long help needs its own id and its tooltip the id plus "
              "tooltipIdOffset in res/strings.inc");

void ShowSimpleText(HWND statusBar, const char* text) {
    SendMessageA(statusBar, SB_SIMPLE, TRUE, 0);
    SendMessageA(statusBar, SB_SETTEXTA, simplePart, reinterpret_cast<LPARAM>(text));
}

}  // namespace

void CreateStatusBar(HWND dialog) {
    char text[textLimit];
    LoadStringA(appInstance, IDS_STATUS_READY, text, textLimit);
    HWND statusBar = CreateStatusWindowA(WS_CHILD | WS_VISIBLE, "", dialog, IDC_STATUS_BAR);
    SetWindowTextA(statusBar, text);
}

void AttachMenu(HWND dialog) { SetMenu(dialog, LoadMenuA(appInstance, "Menu")); }

void CreateControlTips(HWND dialog) {
    HWND tooltip = CreateWindowExA(WS_EX_TOPMOST, TOOLTIPS_CLASSA, nullptr, WS_POPUP, CW_USEDEFAULT,
                                   CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, nullptr, nullptr,
                                   appInstance, nullptr);
    if (tooltip == nullptr) return;
    for (const ControlTip& tip : controlTips) {
        AddControlTip(tooltip, dialog, tip.controlId, appInstance, tip.tipId);
    }
}

void AddControlTip(HWND tooltip, HWND dialog, int controlId, HINSTANCE instance, int tipId) {
    TOOLINFOA tool = {};
    tool.cbSize = TTTOOLINFOA_V1_SIZE;
    tool.uFlags = TTF_IDISHWND | TTF_SUBCLASS;
    tool.hwnd = dialog;
    tool.uId = reinterpret_cast<UINT_PTR>(GetDlgItem(dialog, controlId));
    tool.hinst = instance;
    tool.lpszText = MAKEINTRESOURCEA(tipId);
    SendMessageA(tooltip, TTM_ADDTOOLA, 0, reinterpret_cast<LPARAM>(&tool));
}

void OnTooltipNotify(HWND dialog, const NMHDR* header, HWND statusBar, HINSTANCE instance) {
    if (statusBar == nullptr) return;
    if (header->code == TTN_SHOW) {
        TOOLINFOA tool = {};
        tool.cbSize = TTTOOLINFOA_V1_SIZE;
        tool.hwnd = dialog;
        tool.uId = header->idFrom;
        SendMessageA(header->hwndFrom, TTM_GETTOOLINFOA, 0, reinterpret_cast<LPARAM>(&tool));
        if (tool.uFlags & TTF_IDISHWND) {
            // The long help has the control's own id.
            char text[longHelpLimit];
            int controlId = GetDlgCtrlID(reinterpret_cast<HWND>(tool.uId));
            LoadStringA(instance, controlId, text, longHelpLimit);
            ShowSimpleText(statusBar, text);
        }
    } else if (header->code == TTN_POP) {
        SendMessageA(statusBar, SB_SIMPLE, FALSE, 0);
    }
}

void OnMenuSelect(HWND dialog, WPARAM wParam, LPARAM lParam) {
    HWND statusBar = GetDlgItem(dialog, IDC_STATUS_BAR);
    HMENU menuBar = GetMenu(dialog);
    if (reinterpret_cast<HMENU>(lParam) == menuBar && (HIWORD(wParam) & MF_POPUP)) {
        ShowMenuBarHelp(wParam, menuBar, appInstance, statusBar, IDS_HELP_MENU_OPTIONS,
                        IDS_HELP_MENU_HELP);
        return;
    }
    // MenuHelp shows a highlighted command's help and leaves simple mode when the menu
    // closes (flags 0xFFFF and no menu).
    MenuHelp(WM_MENUSELECT, wParam, lParam, nullptr, appInstance, statusBar, menuHelpIds);
}

void ShowMenuBarHelp(WPARAM wParam, HMENU, HINSTANCE instance, HWND statusBar, int firstId,
                     int lastId) {
    if (statusBar == nullptr) return;
    for (int id = firstId; id <= lastId; ++id) {
        if (LOWORD(wParam) == id - firstId) {
            char text[textLimit];
            LoadStringA(instance, id, text, textLimit);
            ShowSimpleText(statusBar, text);
            return;
        }
    }
}
