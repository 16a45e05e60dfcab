#include "files/transform_report.h"

#include <cinttypes>
#include <cstdio>
#include <cstring>

#include "common/buffer_sizes.h"
#include "common/platform.h"
#include "common/string_table.h"

int MapperReadFailureText(ReadResult readResult) {
    return readResult == ReadResult::Unreadable ? IDS_MAPPER_OPEN_FAILED : IDS_MAPPER_NO_MEMORY;
}

int TargetReadFailureText(ReadResult readResult) {
    return readResult == ReadResult::Unreadable ? IDS_TARGET_OPEN_FAILED : IDS_TARGET_NO_MEMORY;
}

void ShowSuccessLine(int direction, int64_t exchanges) {
    char format[textLimit];
    LoadText(direction ? IDS_FORWARD_DONE : IDS_REVERSE_DONE, format, textLimit);
    // The text holds its count as "%d", an int's; kestrova-cli counts past the largest int,
    // so the count is written in its place as digits.
    char count[24];
    std::snprintf(count, sizeof count, "%" PRId64, exchanges);
    const char* place = std::strstr(format, "%d");
    char text[composeBufferSize];
    if (place == nullptr) {
        std::snprintf(text, sizeof text, "%s", format);
    } else {
        std::snprintf(text, sizeof text, "%.*s%s%s", static_cast<int>(place - format), format,
                      count, place + 2);
    }
    SetStatusText(text);
}

void ShowFailureLine(int direction) {
    char text[textLimit];
    LoadText(direction ? IDS_FORWARD_FAILED : IDS_REVERSE_FAILED, text, textLimit);
    SetStatusText(text);
}
