// The main dialog explains itself: a tooltip over each control and, at the same moment, a
// longer sentence about it in the status bar; while a menu is open, a sentence about the
// highlighted menu or command. The status bar's normal text is the result line; the help
// shows in its simple mode, after which the result line comes back unchanged.
#pragma once

#include <windows.h>

// Creates the status bar along the bottom of the dialog, with its first line.
void CreateStatusBar(HWND dialog);

// Loads the menu bar and attaches it to the dialog.
void AttachMenu(HWND dialog);

// Creates the tooltip control and gives each control of the dialog its tip.
void CreateControlTips(HWND dialog);

// Adds one control's tool: the tooltip loads the text of `tipId` from `instance` itself and
// watches the control's mouse messages itself.
void AddControlTip(HWND tooltip, HWND dialog, int controlId, HINSTANCE instance, int tipId);

// WM_NOTIFY: a tip that shows puts its control's long help into the status bar; a tip that
// disappears brings back the result line.
void OnTooltipNotify(HWND dialog, const NMHDR* header, HWND statusBar, HINSTANCE instance);

// WM_MENUSELECT: the help of the highlighted menu-bar popup or command.
void OnMenuSelect(HWND dialog, WPARAM wParam, LPARAM lParam);

// Shows the help string of the menu-bar popup highlighted in `wParam`: popup 0 has
// `firstId`, popup 1 the next id, and so on up to `lastId`.
void ShowMenuBarHelp(WPARAM wParam, HMENU menuBar, HINSTANCE instance, HWND statusBar, int firstId,
                     int lastId);
