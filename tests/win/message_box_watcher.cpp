/*
 * A CBT hook on the constructing thread sees windows about to be activated; for a dialog with an
 * OK button it stores caption and text in `answered`, then posts the OK command. The hook
 * procedure receives no object pointer, so it finds the watcher through a file-level variable,
 * which leaves room for one live watcher at a time.
 */
#include "message_box_watcher.h"

#include <windows.h>

namespace {

MessageBoxWatcher* watcher = nullptr;
HHOOK hook = nullptr;

std::string WindowText(HWND window) {
    char text[1024] = {};
    // Longer text is cut to 1023 bytes plus the terminator.
    GetWindowTextA(window, text, sizeof text);
    return text;
}

// A message box's text is its static control that holds text (the icon's has none).
BOOL CALLBACK FindText(HWND child, LPARAM found) {
    char className[32] = {};
    GetClassNameA(child, className, sizeof className);
    if (lstrcmpiA(className, "Static") == 0 && !WindowText(child).empty()) {
        *reinterpret_cast<std::string*>(found) = WindowText(child);
        // Ends the enumeration at the first match; without one the caller's string stays empty.
        return FALSE;
    }
    return TRUE;
}

LRESULT CALLBACK OnActivate(int code, WPARAM wParam, LPARAM lParam) {
    if (code == HCBT_ACTIVATE && watcher != nullptr) {
        HWND box = reinterpret_cast<HWND>(wParam);
        char className[32] = {};
        GetClassNameA(box, className, sizeof className);
        // #32770 is the class of standard dialogs in general, so other dialogs with an IDOK
        // control match too, while a Yes/No box does not.
        if (lstrcmpA(className, "#32770") == 0 && GetDlgItem(box, IDOK) != nullptr) {
            std::string text;
            EnumChildWindows(box, FindText, reinterpret_cast<LPARAM>(&text));
            watcher->answered.push_back({WindowText(box), text});
            // Posted, not sent, so that the activation completes before the box handles OK.
            PostMessageA(box, WM_COMMAND, IDOK, 0);
        }
    }
    // A nonzero result of its own here would prevent the activation.
    return CallNextHookEx(hook, code, wParam, lParam);
}

}  // namespace

MessageBoxWatcher::MessageBoxWatcher() {
    watcher = this;
    hook = SetWindowsHookExA(WH_CBT, OnActivate, nullptr, GetCurrentThreadId());
}

MessageBoxWatcher::~MessageBoxWatcher() {
    UnhookWindowsHookEx(hook);
    watcher = nullptr;
}

std::vector<std::string> MessageBoxWatcher::Texts() const {
    std::vector<std::string> texts;
    for (const AnsweredMessageBox& box : answered) texts.push_back(box.text);
    return texts;
}
