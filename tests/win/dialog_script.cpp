#include "dialog_script.h"

#include <string>

namespace {

DialogScript* script = nullptr;

LRESULT CALLBACK OnCbt(int code, WPARAM wParam, LPARAM lParam) {
    if (code == HCBT_ACTIVATE && script != nullptr)
        script->OnActivate(reinterpret_cast<HWND>(wParam));
    return CallNextHookEx(nullptr, code, wParam, lParam);
}

void CALLBACK OnTimer(HWND, UINT, UINT_PTR timer, DWORD) {
    KillTimer(nullptr, timer);
    if (script != nullptr) script->RunStep();
}

}  // namespace

DialogScript::DialogScript(std::vector<Step> steps) : steps_(std::move(steps)) {
    script = this;
    hook_ = SetWindowsHookExA(WH_CBT, OnCbt, nullptr, GetCurrentThreadId());
}

DialogScript::~DialogScript() {
    UnhookWindowsHookEx(hook_);
    script = nullptr;
}

void DialogScript::OnActivate(HWND dialog) {
    // A dialog that is active again after a nested one closed has had its step.
    if (!seen_.insert(dialog).second || next_ >= steps_.size()) return;
    pending_ = dialog;
    // The step runs from the dialog's own message loop, once the dialog is complete.
    SetTimer(nullptr, 0, 50, OnTimer);
}

void DialogScript::OnDestroy(HWND window) { seen_.erase(window); }

void DialogScript::RunStep() {
    HWND dialog = pending_;
    pending_ = nullptr;
    if (dialog == nullptr || next_ >= steps_.size()) return;
    steps_[next_++](dialog);
}

void Click(HWND dialog, int buttonId) {
    SendMessageA(dialog, WM_COMMAND, MAKEWPARAM(buttonId, BN_CLICKED),
                 reinterpret_cast<LPARAM>(GetDlgItem(dialog, buttonId)));
}

std::string ItemText(HWND dialog, int id) {
    char text[1024] = {};
    GetDlgItemTextA(dialog, id, text, sizeof text);
    return text;
}
