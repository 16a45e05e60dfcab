#include "error_box.h"

#include "buffer_sizes.h"
#include "platform.h"

void ShowErrorBox(int captionId, int textId) {
    char caption[textLimit];
    char text[textLimit];
    LoadText(captionId, caption, textLimit);
    LoadText(textId, text, textLimit);
    ShowMessageBox(text, caption);
}
