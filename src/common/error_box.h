// The one way the program reports a failure to the user: a message box under the error
// caption, owned by the main window.
#pragma once

// Loads the caption and the text by their string ids and shows them in a message box.
void ShowErrorBox(int captionId, int textId);

// The same with a text composed by the caller.
void ShowErrorBoxText(int captionId, const char* text);
