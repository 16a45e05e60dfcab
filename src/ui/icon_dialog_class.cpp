#include "icon_dialog_class.h"

#include <windows.h>

#include "app_handles_win32.h"
#include "resource_ids.h"

bool RegisterIconDialogClass() {
    WNDCLASSEXA dialogClass = {};
    dialogClass.cbSize = sizeof dialogClass;
    GetClassInfoExA(appInstance, "#32770", &dialogClass);
    dialogClass.cbSize = sizeof dialogClass;
    dialogClass.lpszClassName = "IconDialog";
    dialogClass.hIcon = LoadIconA(appInstance, MAKEINTRESOURCEA(IDI_KESTROVA));
    // The class belongs to this module, where the templates look for it.
    dialogClass.hInstance = appInstance;
    return RegisterClassExA(&dialogClass) != 0;
}
