#include "ui/icon_dialog_class.h"

#include <windows.h>

#include "resource_ids.h"
#include "window/app_handles_win32.h"

bool RegisterIconDialogClass() {
    // Registered in UTF-16, with the system dialog procedure's Unicode form, so that a dialog
    // made with the wide calls (the main dialog, the Editors dialog) is a Unicode window
    // whose controls hold any file name. A dialog made with the ANSI calls still gets its
    // messages in the code page.
    WNDCLASSEXW dialogClass = {};
    dialogClass.cbSize = sizeof dialogClass;
    GetClassInfoExW(appInstance, L"#32770", &dialogClass);
    dialogClass.cbSize = sizeof dialogClass;
    dialogClass.lpszClassName = L"IconDialog";
    dialogClass.hIcon = LoadIconW(appInstance, MAKEINTRESOURCEW(IDI_KESTROVA));
    // The class belongs to this module, where the templates look for it.
    dialogClass.hInstance = appInstance;
    return RegisterClassExW(&dialogClass) != 0;
}
