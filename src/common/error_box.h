// The one way the program reports a failure to the user: a message box under the error
// caption, owned by the main window.
#pragma once

// Loads the caption and the text by their string ids and shows them in a message box.
void ShowErrorBox(int captionId, int textId);

// The same with a text that the caller composed from the string `textId`, such as a format
// with its values filled in.
void ShowErrorBoxText(int captionId, int textId, const char* text);
