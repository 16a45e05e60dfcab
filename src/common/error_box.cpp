#include "common/error_box.h"

#include "common/buffer_sizes.h"
#include "common/platform.h"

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
