// Plays the user's part in the modal dialogs that this thread opens: each dialog that comes
// up gets the next step of the script, run from within the dialog's own loop once it is
// showing. A step reads the dialog, types, clicks, and usually ends with OK or Cancel.
#pragma once

#include <windows.h>

#include <functional>
#include <set>
#include <string>
#include <vector>

class DialogScript {
public:
    using Step = std::function<void(HWND dialog)>;

    explicit DialogScript(std::vector<Step> steps);
    ~DialogScript();
    DialogScript(const DialogScript&) = delete;
    DialogScript& operator=(const DialogScript&) = delete;

    // How many steps have run.
    size_t StepsTaken() const { return next_; }

    // Called by the hook and the timer.
    void OnActivate(HWND dialog);
    void OnDestroy(HWND window);
    void RunStep();

private:
    std::vector<Step> steps_;
    size_t next_ = 0;
    std::set<HWND> seen_;
    HWND pending_ = nullptr;
    HHOOK hook_ = nullptr;
};

// Clicks a dialog's button as the user would.
void Click(HWND dialog, int buttonId);

// The text of a dialog's control.
std::string ItemText(HWND dialog, int id);
