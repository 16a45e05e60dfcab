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

// The full rows of the automaton's states nearest the start may take this much, about what a
// core's second-level cache holds: it is the whole automaton of a mapper of some thousand
// rules, and the deep states of larger mappers, met less often, keep only their children.
constexpr size_t denseTableBytes = size_t{1} << 20;

// The matches taken from the matcher at a time.
constexpr size_t foundPerScan = 256;

// Short appends are copied as one word of this many bytes, the rest of which falls into room
// that the output keeps spare behind its end.
constexpr ptrdiff_t wordBytes = 16;

// The output grows geometrically, so that appending is amortised constant time; its first
// block is about the target's size, which is the output's size when the rules keep lengths.
struct OutputGrowth {
    OutputBuffer& output;
    ptrdiff_t capacity;
    ptrdiff_t firstCapacity;
};

// Makes room for `length` more bytes and a word; 0 when the heap refuses, with the output as
// it was.
int GrowOutput(OutputGrowth& growth, ptrdiff_t written, ptrdiff_t length) {
    if (length > PTRDIFF_MAX - wordBytes - written) return 0;
    ptrdiff_t needed = written + length + wordBytes;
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

// Appends the `length` bytes at `bytes`, which may be none; all bytes before `readableEnd`
// may be read. Most appends are a few bytes, for which a call to memcpy costs more than the
// copy, so they go as one word when the bytes behind them may be read. Returns 0 when the
// heap refuses, with the output as it was.
inline int AppendOutput(OutputGrowth& growth, const char* bytes, ptrdiff_t length,
                        const char* readableEnd) {
    ptrdiff_t written = growth.output.end - growth.output.start;
    if (length > growth.capacity - wordBytes - written && !GrowOutput(growth, written, length)) {
        return 0;
    }
    if (length <= wordBytes && readableEnd - bytes >= wordBytes) {
        std::memcpy(growth.output.end, bytes, wordBytes);
    } else if (length > 0) {
        std::memcpy(growth.output.end, bytes, static_cast<size_t>(length));
    }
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
    ptrdiff_t exchanges = 0;
    int result = 1;
    MatchScan scan = StartMatchScan(matcher, cursor);
    FoundMatch found[foundPerScan];
    uint32_t foundRule[foundPerScan];
    while (result && !scan.finished) {
        size_t count = ScanMatches(matcher, scan, end, found, foundPerScan);
        // The rules' records are asked for all at once, so that their reads overlap.
        for (size_t i = 0; i < count; ++i) {
            foundRule[i] = MatchedRule(matcher, found[i]);
            __builtin_prefetch(&rules.exchanges[foundRule[i]]);
        }
        for (size_t i = 0; i < count; ++i) {
            const RuleExchange& rule = rules.exchanges[foundRule[i]];
            const char* matchStart = found[i].end - rule.searchLength;
            // Where no complete rule matches at the cursor, the corrupt rule is reached.
            if (rules.corruptRule != 0 && matchStart > cursor) {
                ReportCorruptMapper(rules.corruptRule);
                result = 0;
                break;
            }
            // The bytes up to the match are copied at once, then the replacement.
            const char* replacementEnd = nullptr;
            const char* replacement = ReplacementOf(rules, rule, replacementEnd);
            if (!AppendOutput(growth, cursor, matchStart - cursor, end) ||
                !AppendOutput(growth, replacement, rule.replacementLength, replacementEnd)) {
                ShowErrorBox(IDS_ERROR_CAPTION, IDS_OUT_OF_MEMORY);
                result = 0;
                break;
            }
            ++exchanges;
            cursor = found[i].end;
        }
    }
    if (result && rules.corruptRule != 0 && cursor < end) {
        ReportCorruptMapper(rules.corruptRule);
        result = 0;
    } else if (result && !AppendOutput(growth, cursor, end - cursor, end)) {
        ShowErrorBox(IDS_ERROR_CAPTION, IDS_OUT_OF_MEMORY);
        result = 0;
    }
    // A count past the largest int stays there rather than wrapping round.
    exchangeCount = static_cast<int>(std::min<ptrdiff_t>(exchanges, INT_MAX));
    return result;
}
