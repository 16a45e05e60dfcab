/*
 * Answers the platform calls and appends boxes and status texts, in call order, to two shared
 * lists that keep growing until ResetFakePlatform empties them.
 */
#include "fake_platform.h"

#include "platform.h"
#include "string_table.h"

std::vector<ShownMessageBox> shownMessageBoxes;
std::vector<std::string> statusTexts;

void ResetFakePlatform() {
    shownMessageBoxes.clear();
    statusTexts.clear();
}

int LoadText(int id, char* buffer, int limit) { return CopyStringTableText(id, buffer, limit); }

void ShowMessageBox(const char* text, const char* caption) {
    shownMessageBoxes.push_back({text, caption});
}

void SetStatusText(const char* text) { statusTexts.push_back(text); }
