// Kestrova's entry point: registers the dialog class that all of its windows use, creates the
// main dialog and serves it until it closes.
#include <windows.h>

#include <commctrl.h>

#include "common/file_names_win32.h"
#include "common/scrambled_constants.h"
#include "ui/icon_dialog_class.h"
#include "ui/identification_texts.h"
#include "ui/main_dialog.h"
#include "ui/message_loop.h"
#include "window/app_handles_win32.h"
#include "window/command_line_mapper.h"

namespace {

// Room for the longest command line the system passes, 32767 UTF-16 characters, each of them
// at most three bytes in UTF-8.
char commandLine[3 * 32768];

// The argument after the program's name, in UTF-8, or null when there is none. It is read
// from the UTF-16 command line: the code page's form that WinMain is given has a look-alike or
// a question mark for each character beyond the code page. A command line that is not valid
// UTF-16 names no file and gives no argument.
const char* MapperArgument() {
    if (!NameFromWide(GetCommandLineW(), commandLine, sizeof commandLine)) return nullptr;
    const char* argument = ArgumentAfterProgramName(commandLine);
    return argument[0] != '\0' ? argument : nullptr;
}

}  // namespace

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int) {
    appInstance = instance;
    // The status bar and tooltip classes are registered once the common controls are ready.
    INITCOMMONCONTROLSEX controls = {sizeof controls, ICC_BAR_CLASSES};
    InitCommonControlsEx(&controls);
    Unscramble(AboutLine1, aboutLine1);
    if (!RegisterIconDialogClass()) return 1;

    const char* creationParameter = MapperArgument();
    Unscramble(AboutLine2, aboutLine2);
    mainWindow = CreateMainDialog(creationParameter);
    // Without a window the loop would wait for ever.
    if (mainWindow == nullptr) return 1;
    return RunMessageLoop();
}
