/*
 * Loads string resources into stack buffers for ShowMessageBox: ShowErrorBox fetches the text,
 * then ShowErrorBoxText adds the caption.
 */
#include "error_box.h"

#include "buffer_sizes.h"
#include "platform.h"

void ShowErrorBox(int captionId, int textId) {
    char text[textLimit];
    LoadText(textId, text, textLimit);
    ShowErrorBoxText(captionId, textId, text);
}

void ShowErrorBoxText(int captionId, int textId, const char* text) {
    char caption[textLimit];
    LoadText(captionId, caption, textLimit);
    ShowMessageBox(textId, text, caption);
}
