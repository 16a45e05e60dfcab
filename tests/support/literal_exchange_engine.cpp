#include "support/literal_exchange_engine.h"

#include <cstdint>
#include <cstring>

#include "common/buffer_sizes.h"
#include "common/error_box.h"
#include "common/heap.h"
#include "common/platform.h"
#include "common/string_table.h"
#include "engine/mapper_rules.h"
#include "window/window_exchange.h"

namespace {

// Appends `length` bytes to the output; 0 when the heap refuses.
int AppendOutput(ptrdiff_t& capacity, OutputBuffer& output, const char* bytes, ptrdiff_t length) {
    if (!ReserveOutput(capacity, output, length, outputSlack)) return 0;
    std::memcpy(output.end - length, bytes, static_cast<size_t>(length));
    return 1;
}

}  // namespace

int MatchAtCursor(const char*& cursor, const char* end, const char* pattern, ptrdiff_t length) {
    if (length > end - cursor) return 0;
    if (std::memcmp(cursor, pattern, static_cast<size_t>(length)) != 0) return 0;
    cursor += length;
    return 1;
}

int ReserveOutput(ptrdiff_t& capacity, OutputBuffer& output, ptrdiff_t n, ptrdiff_t slack) {
    ptrdiff_t written = output.start != nullptr ? output.end - output.start : 0;
    if (n > PTRDIFF_MAX - slack - written) return 0;
    ptrdiff_t needed = written + n;
    if (needed > capacity) {
        void* block = ResizeHeapBlock(output.start, static_cast<size_t>(needed + slack));
        if (block == nullptr) return 0;
        output.start = static_cast<char*>(block);
        capacity = needed + slack;
    }
    output.end = output.start + needed;
    return 1;
}

int LiteralExchangeEngine(int direction, OutputBuffer& output, const char* cursor, const char* end,
                          const char* mapperText) {
    char status[textLimit];
    LoadText(IDS_TRANSFORMING, status, textLimit);
    SetStatusText(status);

    output.start = nullptr;
    output.end = nullptr;
    ptrdiff_t capacity = 0;
    exchangeCount = 0;

    while (cursor < end) {
        // Every position reads the rules afresh from the top; the first that matches wins.
        ruleNumber = 0;
        const char* ruleCursor = mapperText;
        for (;;) {
            ptrdiff_t firstLength = 0, secondLength = 0;
            const char* firstStart = nullptr;
            const char* secondStart = nullptr;
            RuleResult result =
                RuleReader(firstLength, firstStart, secondLength, secondStart, ruleCursor);
            if (result == CorruptRule) {
                ReportCorruptMapper(ruleNumber);
                return 0;
            }
            if (result == EndOfRules) {
                if (!AppendOutput(capacity, output, cursor, 1)) {
                    ShowErrorBox(IDS_ERROR_CAPTION, IDS_OUT_OF_MEMORY);
                    return 0;
                }
                ++cursor;
                break;
            }
            const char* search = direction ? firstStart : secondStart;
            ptrdiff_t searchLength = direction ? firstLength : secondLength;
            const char* replacement = direction ? secondStart : firstStart;
            ptrdiff_t replacementLength = direction ? secondLength : firstLength;
            if (MatchAtCursor(cursor, end, search, searchLength)) {
                if (!AppendOutput(capacity, output, replacement, replacementLength)) {
                    ShowErrorBox(IDS_ERROR_CAPTION, IDS_OUT_OF_MEMORY);
                    return 0;
                }
                ++exchangeCount;
                break;
            }
        }
    }
    return 1;
}
