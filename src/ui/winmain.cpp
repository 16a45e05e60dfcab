// Kestrova's entry point: registers the dialog class that all of its windows use, creates the
// main dialog and serves it until it closes.
#include <windows.h>

#include <commctrl.h>

#include "app_handles_win32.h"
#include "icon_dialog_class.h"
#include "identification_texts.h"
#include "main_dialog.h"
#include "message_loop.h"
#include "scrambled_constants.h"

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR arguments, int) {
    appInstance = instance;
    // The status bar and tooltip classes are registered once the common controls are ready.
    INITCOMMONCONTROLSEX controls = {sizeof controls, ICC_BAR_CLASSES};
    InitCommonControlsEx(&controls);
    Unscramble(AboutLine1, aboutLine1);
    if (!RegisterIconDialogClass()) return 1;

    const char* creationParameter = arguments[0] != '\0' ? arguments : nullptr;
    Unscramble(AboutLine2, aboutLine2);
    mainWindow = CreateDialogParamA(appInstance, "MainDialog", nullptr, MainDialogProc,
                                    reinterpret_cast<LPARAM>(creationParameter));
    // Without a window the loop would wait for ever.
    if (mainWindow == nullptr) return 1;
    return RunMessageLoop();
}
