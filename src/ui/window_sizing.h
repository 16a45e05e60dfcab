// The main window's sizing: it can grow only in width, never below its template width, and
// its height never changes; the two name fields grow with it. Its place and extra width are
// tracked here for the configuration file. All values are screen pixels of the whole window.
#pragma once

#include <windows.h>

extern int minWidth;     // the template's width: the smallest allowed
extern int fixedHeight;  // the only height allowed
extern int lastWidth;    // the width at the last accepted size change

// Takes the limits from the window as the template made it.
void CaptureSizeLimits(HWND dialog);

// WM_SIZING: moves the dragged border or corner back within the limits.
void OnSizing(WPARAM edge, RECT* proposed);

// WM_SIZE: widens or narrows the name fields by the change of width, and keeps the status
// bar along the bottom.
void OnSize(HWND dialog);

// WM_MOVE: remembers the window's place, except while it is minimised.
void OnMove(HWND dialog);

// Where a window of the rectangle `window` goes so that it can be seen: its own top-left
// corner when its title bar lies on a monitor, else the place nearest to it within the work
// area of the monitor nearest to it. The window keeps its size either way.
POINT VisiblePlace(const RECT& window);

// Turns a rectangle's right and bottom into its width and height.
void RectToSize(RECT& rectangle);

// Moves and resizes a child by the four deltas, in its parent's client coordinates.
BOOL MoveChildBy(HWND parent, HWND child, int dx, int dy, int dWidth, int dHeight, BOOL repaint);
