#include "cli/unreturned_report.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "cli/reports.h"
#include "common/buffer_sizes.h"
#include "common/platform.h"
#include "common/string_table.h"
#include "engine/rule_matcher.h"

namespace {

void EndLine(TextPlace& place, const char* bytes, const char* lineStart) {
    ++place.linesEnded;
    place.lineStart = place.offset + (lineStart - bytes);
}

const char* Next(const char* from, const char* end, char byte) {
    return static_cast<const char*>(std::memchr(from, byte, static_cast<size_t>(end - from)));
}

// The step that a way took to write the byte asked for: a rule's replacement, or a copy.
struct StepsThere {
    ExchangeProbe there;
    ExchangeProbe back;
};

// Exchanges the block of `slot` and its result once more, asking the way back which step gave
// the first byte that does not come back, and the way there which step wrote the byte of the
// result that the way back read there. False when the heap refuses.
bool FindSteps(const PreparedRules& rules, const PreparedRules& wayBack, const PipelineSlot& slot,
               StepsThere& steps) {
    ScanRoom room;
    BlockOutput output{{nullptr, nullptr}, 0};
    ExchangeTally uncounted{0, nullptr};
    const OutputBuffer& result = slot.output.buffer;
    steps.back.outputAt = slot.unreturnedAt;
    bool found = ExchangeBlock(wayBack, room, output, result.start, result.end, uncounted,
                               &steps.back) == BlockFailure::None;
    output.buffer.end = output.buffer.start;
    steps.there.outputAt = steps.back.inputAt;
    found = found && ExchangeBlock(rules, room, output, slot.start, slot.end, uncounted,
                                   &steps.there) == BlockFailure::None;
    std::free(output.buffer.start);
    return found;
}

// Writes the text `textId`, formatted with the rule's number, or `noneId` where there is no
// rule, into `text`.
void NameStep(const ExchangeProbe& step, int textId, int noneId, char (&text)[textLimit]) {
    char format[textLimit];
    LoadText(step.rule != noRule ? textId : noneId, format, textLimit);
    std::snprintf(text, sizeof text, format, static_cast<int>(step.rule + 1));
}

}  // namespace

void PassOver(TextPlace& place, const char* bytes, ptrdiff_t length) {
    const char* end = bytes + length;
    const char* at = bytes;
    if (place.afterReturn && at < end) {
        place.afterReturn = false;
        // A CR that no LF follows ends its line alone.
        if (*at != '\n') EndLine(place, bytes, at);
    }
    const char* feed = Next(at, end, '\n');
    const char* carriageReturn = Next(at, end, '\r');
    while (feed != nullptr || carriageReturn != nullptr) {
        if (carriageReturn == nullptr || (feed != nullptr && feed < carriageReturn)) {
            EndLine(place, bytes, feed + 1);
            feed = Next(feed + 1, end, '\n');
            continue;
        }
        if (carriageReturn + 1 == end) {
            place.afterReturn = true;
        } else if (carriageReturn[1] != '\n') {
            EndLine(place, bytes, carriageReturn + 1);
        }
        carriageReturn = Next(carriageReturn + 1, end, '\r');
    }
    place.offset += length;
}

void ReportUnreturned(const char* target, const PreparedRules& rules, const PreparedRules& wayBack,
                      const TextPlace& before, const PipelineSlot& slot) {
    TextPlace place = before;
    PassOver(place, slot.start, slot.unreturnedAt);
    // The byte's own line, unless a CR before it ended one that it does not go on.
    const bool atEnd = slot.start + slot.unreturnedAt == slot.end;
    const bool lineEndedBefore =
        place.afterReturn && (atEnd || slot.start[slot.unreturnedAt] != '\n');
    const long long line = place.linesEnded + (lineEndedBefore ? 2 : 1);
    const long long column = lineEndedBefore ? 1 : place.offset - place.lineStart + 1;
    char format[textLimit];
    LoadText(IDS_GUARD_NOT_REVERSIBLE, format, textLimit);
    char text[composeBufferSize];
    std::snprintf(text, sizeof text, format, line, column);
    ReportFailureText(target, text);

    StepsThere steps;
    if (!FindSteps(rules, wayBack, slot, steps)) return;
    char there[textLimit];
    char back[textLimit];
    NameStep(steps.there, IDS_GUARD_REPLACEMENT, IDS_GUARD_COPIED_BYTES, there);
    NameStep(steps.back, IDS_GUARD_RULE, IDS_GUARD_NO_RULE, back);
    LoadText(IDS_GUARD_STEPS, format, textLimit);
    std::snprintf(text, sizeof text, format, there, back);
    ReportFailureText(target, text);
}
