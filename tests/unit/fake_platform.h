// The tests' half of the platform: texts come from the compiled string table, and every
// message box and status text is recorded instead of shown.
#pragma once

#include <string>
#include <vector>

struct ShownMessageBox {
    std::string text;
    std::string caption;
};

extern std::vector<ShownMessageBox> shownMessageBoxes;
extern std::vector<std::string> statusTexts;

// Forgets every recorded call.
void ResetFakePlatform();
