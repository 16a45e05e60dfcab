/*
 * Words a transform's outcome: read codes become string ids, and a finished or failed exchange
 * sets the status line for its direction.
 */
#include "transform_report.h"

#include <cstdio>

#include "buffer_sizes.h"
#include "exchange_engine.h"
#include "platform.h"
#include "string_table.h"

int MapperReadFailureText(int readResult) {
    // Only for failed reads: 0, a success, would also give the no-memory text.
    return readResult == 1 ? IDS_MAPPER_OPEN_FAILED : IDS_MAPPER_NO_MEMORY;
}

int TargetReadFailureText(int readResult) {
    return readResult == 1 ? IDS_TARGET_OPEN_FAILED : IDS_TARGET_NO_MEMORY;
}

void ShowSuccessLine(int direction) {
    char format[textLimit];
    char text[composeBufferSize];
    LoadText(direction ? IDS_FORWARD_DONE : IDS_REVERSE_DONE, format, textLimit);
    // The loaded string is the format, so its conversion must match the type of exchangeCount.
    std::snprintf(text, sizeof text, format, exchangeCount);
    SetStatusText(text);
}

void ShowFailureLine(int direction) {
    char text[textLimit];
    LoadText(direction ? IDS_FORWARD_FAILED : IDS_REVERSE_FAILED, text, textLimit);
    SetStatusText(text);
}
