#include "exchange_engine.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "buffer_sizes.h"
#include "error_box.h"
#include "heap.h"
#include "platform.h"
#include "rule_list.h"
#include "rule_matcher.h"
#include "string_table.h"

int exchangeCount = 0;

namespace {

// The full rows of the automaton's states nearest the start may take this much. It holds the
// whole automaton of a mapper of a few thousand rules; the deep states of larger mappers, met
// less often, keep only their children.
constexpr size_t denseTableBytes = size_t{8} << 20;

// The output grows geometrically, so that appending is amortised constant time; its first
// block is about the target's size, which is the output's size when the rules keep lengths.
struct OutputGrowth {
    OutputBuffer& output;
    ptrdiff_t capacity;
    ptrdiff_t firstCapacity;
};

int GrowOutput(OutputGrowth& growth, ptrdiff_t written, ptrdiff_t length) {
    if (length > PTRDIFF_MAX - written) return 0;
    ptrdiff_t needed = written + length;
    ptrdiff_t capacity = growth.capacity;
    ptrdiff_t grown = capacity == 0 ? growth.firstCapacity
                                    : capacity + std::min(capacity / 2, PTRDIFF_MAX - capacity);
    capacity = std::max(needed, grown);
    void* block = ResizeHeapBlock(growth.output.start, static_cast<size_t>(capacity));
    if (block == nullptr) return 0;
    growth.output.start = static_cast<char*>(block);
    growth.output.end = growth.output.start + written;
    growth.capacity = capacity;
    return 1;
}

// Appends `length` bytes (at least one) to the output; 0 when the heap refuses, with the
// output as it was.
inline int AppendOutput(OutputGrowth& growth, const char* bytes, ptrdiff_t length) {
    ptrdiff_t written = growth.output.end - growth.output.start;
    if (length > growth.capacity - written && !GrowOutput(growth, written, length)) return 0;
    std::memcpy(growth.output.end, bytes, static_cast<size_t>(length));
    growth.output.end += length;
    return 1;
}

}  // namespace

void ReportCorruptMapper(int rule) {
    char format[textLimit];
    char text[composeBufferSize];
    char caption[textLimit];
    LoadText(IDS_MAPPER_CORRUPT, format, textLimit);
    std::snprintf(text, sizeof text, format, rule);
    LoadText(IDS_ERROR_CAPTION, caption, textLimit);
    ShowMessageBox(text, caption);
}

int ExchangeEngine(int direction, OutputBuffer& output, const char* cursor, const char* end,
                   const char* mapperText) {
    char status[textLimit];
    LoadText(IDS_TRANSFORMING, status, textLimit);
    SetStatusText(status);

    output.start = nullptr;
    output.end = nullptr;
    exchangeCount = 0;
    if (cursor >= end) return 1;

    RuleList rules;
    RuleMatcher matcher;
    if (!ReadRuleList(rules, direction, mapperText) ||
        !BuildRuleMatcher(matcher, rules, denseTableBytes)) {
        ShowErrorBox(IDS_ERROR_CAPTION, IDS_OUT_OF_MEMORY);
        return 0;
    }

    ptrdiff_t targetLength = end - cursor;
    OutputGrowth growth{output, 0,
                        targetLength + std::min(targetLength / 8, PTRDIFF_MAX - targetLength)};
    while (cursor < end) {
        RuleMatch match;
        int found = FindRuleMatch(matcher, cursor, end, match);
        const Rule* rule = found ? &rules.rules[static_cast<size_t>(match.rule)] : nullptr;
        const char* matchStart = found ? match.end - rule->searchLength : end;
        if (matchStart > cursor) {
            // No complete rule matches at the cursor: the corrupt rule is reached here.
            // Otherwise the bytes up to the next match are copied at once.
            if (rules.corruptRule != 0) {
                ReportCorruptMapper(rules.corruptRule);
                return 0;
            }
            if (!AppendOutput(growth, cursor, matchStart - cursor)) {
                ShowErrorBox(IDS_ERROR_CAPTION, IDS_OUT_OF_MEMORY);
                return 0;
            }
        }
        if (!found) break;
        if (!AppendOutput(growth, rule->replacement, rule->replacementLength)) {
            ShowErrorBox(IDS_ERROR_CAPTION, IDS_OUT_OF_MEMORY);
            return 0;
        }
        // A count past the largest int stays there rather than wrapping round.
        if (exchangeCount < INT_MAX) ++exchangeCount;
        cursor = match.end;
    }
    return 1;
}
