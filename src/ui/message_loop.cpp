#include "message_loop.h"

#include "app_handles_win32.h"

namespace {

// The "Keys" table of the resources, loaded with the first message; the system frees it with
// the program.
HACCEL Accelerators() {
    static const HACCEL table = LoadAcceleratorsA(appInstance, "Keys");
    return table;
}

}  // namespace

void ServeMessage(MSG& message) {
    if (mainWindow != nullptr) {
        if (TranslateAcceleratorA(mainWindow, Accelerators(), &message)) return;
        if (IsDialogMessageA(mainWindow, &message)) return;
    }
    TranslateMessage(&message);
    DispatchMessageA(&message);
}

int RunMessageLoop() {
    MSG message;
    while (GetMessageA(&message, nullptr, 0, 0) > 0) ServeMessage(message);
    return static_cast<int>(message.wParam);
}
