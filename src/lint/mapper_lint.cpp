#include "lint/mapper_lint.h"

#include <algorithm>
#include <initializer_list>

#include "engine/exchange_engine.h"
#include "engine/mapper_rules.h"
#include "engine/rule_matcher.h"

namespace {

// UTF-16 text of Latin letters, digits and punctuation has a NUL beside each of their bytes,
// while a mapper in a code page has none among its first bytes, or its text would end there.
constexpr ptrdiff_t utf16CharactersLookedAt = 8;

bool IsUtf16WithoutMark(const unsigned char* bytes, ptrdiff_t size) {
    ptrdiff_t characters = std::min(size / 2, utf16CharactersLookedAt);
    if (characters == 0) return false;
    bool littleEndian = bytes[0] != 0;
    bool bigEndian = bytes[1] != 0;
    for (ptrdiff_t k = 0; k < characters; ++k) {
        littleEndian = littleEndian && bytes[2 * k + 1] == 0;
        bigEndian = bigEndian && bytes[2 * k] == 0;
    }
    return littleEndian || bigEndian;
}

// Calls visit(first, second) with the two texts of each complete rule of `source` in file
// order. Returns how the rules ended; at CorruptRule `unfinished` is the incomplete rule's
// first text.
template <typename Visit>
RuleResult ForEachRule(MapperSource& source, SearchLine& unfinished, Visit visit) {
    const char* cursor = FirstRuleCursor(source);
    for (;;) {
        SearchLine first = {nullptr, 0};
        SearchLine second = {nullptr, 0};
        RuleResult result = ReadMapperRule(source, cursor, first, second);
        if (result != RuleFound) {
            unfinished = first;
            return result;
        }
        visit(first, second);
    }
}

// Where the reading of the rules ended with `result`, `unfinished` being the incomplete rule's
// first text at CorruptRule; `counter` has counted no further than that text.
CorruptRulePlace PlaceOfEnd(RuleResult result, const MapperSource& source,
                            const SearchLine& unfinished, LineCounter& counter) {
    if (result != CorruptRule) return {};
    return {ruleNumber, counter.LineOf(PlaceInMapper(source, unfinished.start))};
}

// The index of the rule whose match the scan of `matcher` meets first in `text`, or -1.
ptrdiff_t FirstMatchIn(const RuleMatcher& matcher, const SearchLine& text) {
    if (text.length == 0) return -1;
    const char* end = text.start + text.length;
    MatchScan scan = StartMatchScan(matcher, text.start);
    FoundMatch found;
    while (!scan.finished) {
        if (ScanMatches(matcher, scan, end, &found, 1) == 1) return found.rule;
    }
    return -1;
}

}  // namespace

MapperStart ClassifyMapperStart(const char* bytes, ptrdiff_t size) {
    const unsigned char* b = reinterpret_cast<const unsigned char*>(bytes);
    if (size >= 2 && ((b[0] == 0xFF && b[1] == 0xFE) || (b[0] == 0xFE && b[1] == 0xFF))) {
        return MapperStart::Utf16;
    }
    if (size >= 3 && b[0] == 0xEF && b[1] == 0xBB && b[2] == 0xBF) return MapperStart::Utf8Mark;
    return IsUtf16WithoutMark(b, size) ? MapperStart::Utf16 : MapperStart::Text;
}

int LineCounter::LineOf(const char* position) {
    for (; counted < position; ++counted) {
        // The CR of a CR LF is left to its LF, so that a position between them, still on the
        // line that they end, gets that line's number.
        if (*counted == '\n' || (*counted == '\r' && counted[1] != '\n')) ++line;
    }
    return line;
}

bool ReadCheckedRules(CheckedRules& rules, const RuleOptions& options, const char* mapperText) {
    SearchLine unfinished;
    rules.count = 0;
    MapperSource& source = rules.source;
    if (!OpenMapperSource(source, options.format, mapperText)) return false;
    ForEachRule(source, unfinished, [&](const SearchLine&, const SearchLine&) { ++rules.count; });
    size_t count = static_cast<size_t>(rules.count);
    for (RuleLines* side : {&rules.firstLines, &rules.secondLines}) {
        if (!side->texts.Resize(count) || !side->numbers.Resize(count) ||
            !side->shadows.Resize(count)) {
            return false;
        }
    }

    LineCounter counter(mapperText);
    size_t rule = 0;
    RuleResult result =
        ForEachRule(source, unfinished, [&](const SearchLine& first, const SearchLine& second) {
            rules.firstLines.texts[rule] = first;
            rules.firstLines.numbers[rule] = counter.LineOf(PlaceInMapper(source, first.start));
            rules.secondLines.texts[rule] = second;
            rules.secondLines.numbers[rule] = counter.LineOf(PlaceInMapper(source, second.start));
            ++rule;
        });
    rules.corrupt = PlaceOfEnd(result, source, unfinished, counter);
    // Each side is judged under the matching options, as a run would compare it.
    for (RuleLines* side : {&rules.firstLines, &rules.secondLines}) {
        if (!FindShadows(side->texts.Data(), rules.count, side->shadows.Data(), options)) {
            return false;
        }
    }
    return true;
}

CorruptRulePlace FindCorruptRule(MapperSource& source, const char* mapperText) {
    SearchLine unfinished;
    RuleResult result =
        ForEachRule(source, unfinished, [](const SearchLine&, const SearchLine&) {});
    LineCounter counter(mapperText);
    return PlaceOfEnd(result, source, unfinished, counter);
}

RuleLines& SearchedLines(CheckedRules& rules, Direction direction) {
    return direction == Direction::Forward ? rules.firstLines : rules.secondLines;
}

const RuleLines& SearchedLines(const CheckedRules& rules, Direction direction) {
    return direction == Direction::Forward ? rules.firstLines : rules.secondLines;
}

const RuleLines& WrittenLines(const CheckedRules& rules, Direction direction) {
    return direction == Direction::Forward ? rules.secondLines : rules.firstLines;
}

bool FindRepeatedMatches(CheckedRules& rules, const RuleOptions& options, const char* mapperText) {
    RuleLines& searched = SearchedLines(rules, options.direction);
    const RuleLines& written = WrittenLines(rules, options.direction);
    PreparedRules prepared;
    if (!searched.inReplacements.Resize(static_cast<size_t>(rules.count)) ||
        !PrepareRules(prepared, options, mapperText)) {
        return false;
    }
    for (ptrdiff_t rule = 0; rule < rules.count; ++rule) {
        searched.inReplacements[rule] = FirstMatchIn(prepared.matcher, written.texts[rule]);
    }
    return true;
}

bool FindSteppingBack(CheckedRules& rules, const RuleOptions& options, const char* mapperText) {
    RuleLines& searched = SearchedLines(rules, options.direction);
    PreparedRules prepared;
    if (!PrepareRules(prepared, options, mapperText)) return false;
    const ResumeTable& resumes = prepared.matcher.resumes;
    searched.steppingBackStates = resumes.steppingBack;
    searched.steppingBackRule =
        resumes.steppingBackRule == noRule ? -1 : static_cast<ptrdiff_t>(resumes.steppingBackRule);
    return true;
}

// A rule line never ends in a space, so a space right after it is one that the reader dropped.
bool LostTrailingSpaces(const SearchLine& line) { return line.start[line.length] == ' '; }
