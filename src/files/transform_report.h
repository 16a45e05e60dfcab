// What a transformation reports, shared by the window's transform command and kestrova-cli:
// the message for a mapper or target file that cannot be read, and the status line that
// tells how the run ended.
#pragma once

#include <cstdint>

#include "files/target_transfer.h"

// The message id for ReadWholeFile's failure `readResult` (Unreadable or NoMemory) on the
// mapper.
int MapperReadFailureText(ReadResult readResult);

// The same for the target file.
int TargetReadFailureText(ReadResult readResult);

// Makes the direction's success line, with the count of `exchanges`, the status text.
void ShowSuccessLine(int direction, int64_t exchanges);

// Makes the direction's failure line the status text.
void ShowFailureLine(int direction);
