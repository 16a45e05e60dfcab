// Answers the message boxes that this thread shows, as a user pressing OK would, and keeps
// the caption and text of each.
#pragma once

#include <string>
#include <vector>

struct AnsweredMessageBox {
    std::string caption;
    std::string text;
};

class MessageBoxWatcher {
public:
    MessageBoxWatcher();
    ~MessageBoxWatcher();
    MessageBoxWatcher(const MessageBoxWatcher&) = delete;
    MessageBoxWatcher& operator=(const MessageBoxWatcher&) = delete;

    // The texts of the boxes answered so far.
    std::vector<std::string> Texts() const;

    std::vector<AnsweredMessageBox> answered;
};
