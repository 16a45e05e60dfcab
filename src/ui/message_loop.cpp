#include "ui/message_loop.h"

#include "window/app_handles_win32.h"

namespace {

// The "Keys" table of the resources, loaded with the first message; the system frees it with
// the program.
HACCEL Accelerators() {
    static const HACCEL table = LoadAcceleratorsA(appInstance, "Keys");
    return table;
}

}  // namespace

// The messages are taken and served in UTF-16, the form of the Unicode main dialog, so that
// none of its messages passes through the code page on the way.
void ServeMessage(MSG& message) {
    if (mainWindow != nullptr) {
        if (TranslateAcceleratorW(mainWindow, Accelerators(), &message)) return;
        if (IsDialogMessageW(mainWindow, &message)) return;
    }
    TranslateMessage(&message);
    DispatchMessageW(&message);
}

int RunMessageLoop() {
    MSG message;
    while (GetMessageW(&message, nullptr, 0, 0) > 0) ServeMessage(message);
    return static_cast<int>(message.wParam);
}
