/*
 * Runs the rules of a mapper over a target in memory and turns the outcome into a return value, a
 * global count and, on failure, an error box. Each run overwrites exchangeCount, so a caller must
 * read it before starting another.
 */
#include "window/window_exchange.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstdio>

#include "common/buffer_sizes.h"
#include "common/error_box.h"
#include "common/platform.h"
#include "common/string_table.h"
#include "engine/target_exchange.h"

int exchangeCount = 0;

void ReportCorruptMapper(int rule) {
    char format[textLimit];
    char text[composeBufferSize];
    LoadText(IDS_MAPPER_CORRUPT, format, textLimit);
    // The loaded text is itself the format string, so it has to take exactly one int, the rule
    // number.
    std::snprintf(text, sizeof text, format, rule);
    ShowErrorBoxText(IDS_ERROR_CAPTION, IDS_MAPPER_CORRUPT, text);
}

int TunedExchangeEngine(const EngineTuning& tuning, const RuleOptions& options,
                        OutputBuffer& output, const char* cursor, const char* end,
                        const char* mapperText) {
    char status[textLimit];
    LoadText(IDS_TRANSFORMING, status, textLimit);
    SetStatusText(status);

    // Reset before the early return: an empty target succeeds with null output and a count of 0,
    // and its mapper text is not looked at.
    output.start = nullptr;
    output.end = nullptr;
    exchangeCount = 0;
    if (cursor >= end) return 1;

    PreparedRules rules;
    ExchangeTally tally{0, nullptr};
    // When the rules cannot be prepared, the exchange is skipped, the tally stays 0 and the
    // failure is reported as lack of memory.
    const BlockFailure failure = PrepareRules(rules, options, mapperText, tuning)
                                     ? ExchangeTarget(rules, output, cursor, end, tally)
                                     : BlockFailure::OutOfMemory;
    // A count past the largest int stays there rather than wrapping round.
    exchangeCount = static_cast<int>(std::min<int64_t>(tally.exchanges, INT_MAX));
    if (failure == BlockFailure::None) return 1;
    if (failure == BlockFailure::CorruptRule) {
        ReportCorruptMapper(rules.list.corruptRule);
    } else {
        ShowErrorBox(IDS_ERROR_CAPTION, IDS_OUT_OF_MEMORY);
    }
    return 0;
}

int ExchangeEngine(int direction, OutputBuffer& output, const char* cursor, const char* end,
                   const char* mapperText) {
    return TunedExchangeEngine(defaultTuning, {DirectionOf(direction)}, output, cursor, end,
                               mapperText);
}
