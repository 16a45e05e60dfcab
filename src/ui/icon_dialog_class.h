// "IconDialog", the one window class the program registers: a copy of the system dialog
// class with the program's icon. All three dialog templates name it, so every window of the
// program behaves as a standard dialog and shows the icon in its caption and on the taskbar.
#pragma once

// Registers the class for appInstance; false when the system refuses.
bool RegisterIconDialogClass();
