#include "cli/mapper_file.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <initializer_list>

#include "cli/command_line.h"
#include "cli/reports.h"
#include "common/buffer_sizes.h"
#include "common/platform.h"
#include "common/scoped.h"
#include "common/string_table.h"
#include "files/target_transfer.h"
#include "files/transform_report.h"
#include "lint/mapper_lint.h"
#include "lint/round_trip.h"
#include "lint/round_trip_states.h"

namespace {

// A rule line or a text is quoted with at most this many of its bytes, and "..." after them
// when it is longer: a line may be as long as the mapper. A control byte is shown as the .tsv
// format writes it (\t, \n, \r) or as \xHH, so that a finding stays one line.
constexpr ptrdiff_t quotedBytes = 60;
constexpr char cutMark[] = "...";

struct QuotedLine {
    char text[4 * quotedBytes + sizeof cutMark + 2];  // with its two quotation marks
};

// A finding as printed: its text with, at the most, six numbers and three quoted texts.
constexpr int findingSize = textLimit + 6 * 11 + 3 * sizeof(QuotedLine);

QuotedLine Quote(const char* start, ptrdiff_t length) {
    ptrdiff_t shown = length;
    if (shown > quotedBytes) {
        shown = quotedBytes;
        // Cut before a UTF-8 character rather than through it; a code page's bytes lose at
        // most three bytes more to this.
        for (int k = 0; k < 3 && (static_cast<unsigned char>(start[shown]) & 0xC0) == 0x80; ++k) {
            --shown;
        }
    }
    QuotedLine quoted;
    char* out = quoted.text;
    *out++ = '"';
    for (ptrdiff_t i = 0; i < shown; ++i) {
        const auto byte = static_cast<unsigned char>(start[i]);
        const char* named = byte == '\t'   ? "\\t"
                            : byte == '\n' ? "\\n"
                            : byte == '\r' ? "\\r"
                                           : nullptr;
        if (named != nullptr) {
            out += std::snprintf(out, 3, "%s", named);
        } else if (byte < 0x20 || byte == 0x7F) {
            out += std::snprintf(out, 5, "\\x%02X", byte);
        } else {
            *out++ = static_cast<char>(byte);
        }
    }
    std::snprintf(out, sizeof cutMark + 2, "%s\"", shown < length ? cutMark : "");
    return quoted;
}

QuotedLine Quote(const SearchLine& line) { return Quote(line.start, line.length); }

enum class Severity { Warning, Error };

// The string `textId` filled in with `values`.
template <typename... Values>
void ComposeText(char (&text)[findingSize], int textId, Values... values) {
    char format[textLimit];
    LoadText(textId, format, textLimit);
    if constexpr (sizeof...(values) == 0) {
        std::snprintf(text, sizeof text, "%s", format);
    } else {
        std::snprintf(text, sizeof text, format, values...);
    }
}

// Reports the string `textId`, filled in with `values`, as a finding on line `line` of the
// mapper at `path`, or on the whole file where `line` is 0, in the form that compilers and the
// GNU tools give theirs, so that editors and scripts can take it up.
template <typename... Values>
void ReportFinding(const char* path, int line, Severity severity, int textId, Values... values) {
    char text[findingSize];
    ComposeText(text, textId, values...);
    const char* kind = severity == Severity::Error ? "error" : "warning";
    if (line > 0) {
        PrintLine(stderr, "%s:%d: %s: %s\n", path, line, kind, text);
    } else {
        PrintLine(stderr, "%s: %s: %s\n", path, kind, text);
    }
}

char FoldedCase(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// Whether two lines are equal as a run compares them: ASCII letters without their case where
// `foldsCase`.
bool SameText(const SearchLine& a, const SearchLine& b, bool foldsCase) {
    if (a.length != b.length) return false;
    if (!foldsCase) return std::memcmp(a.start, b.start, static_cast<size_t>(a.length)) == 0;
    for (ptrdiff_t i = 0; i < a.length; ++i) {
        if (FoldedCase(a.start[i]) != FoldedCase(b.start[i])) return false;
    }
    return true;
}

// Reports each rule whose two lines are the same bytes: it changes nothing where it fires.
// Where case is ignored it is left alone, since it writes its own case over the match's.
bool ReportEqualLines(const char* path, const CheckedRules& rules, bool foldsCase) {
    if (foldsCase) return false;
    bool reported = false;
    for (ptrdiff_t rule = 0; rule < rules.count; ++rule) {
        const SearchLine& first = rules.firstLines.texts[rule];
        if (!SameText(first, rules.secondLines.texts[rule], false)) continue;
        ReportFinding(path, rules.firstLines.numbers[rule], Severity::Warning,
                      IDS_CHECK_EQUAL_LINES, static_cast<int>(rule + 1), Quote(first).text);
        reported = true;
    }
    return reported;
}

// Reports each .n2n rule line that ends in spaces in the file, which its value leaves out. A
// first line is Forward's search line and Reverse's replacement, a second line the other way
// round, so either concerns both directions.
bool ReportTrailingSpaces(const char* path, const CheckedRules& rules) {
    if (rules.source.format != MapperFormat::N2n) return false;
    bool reported = false;
    for (ptrdiff_t rule = 0; rule < rules.count; ++rule) {
        for (const RuleLines* side : {&rules.firstLines, &rules.secondLines}) {
            if (!LostTrailingSpaces(side->texts[rule])) continue;
            ReportFinding(path, side->numbers[rule], Severity::Warning, IDS_CHECK_TRAILING_SPACES,
                          static_cast<int>(rule + 1), Quote(side->texts[rule]).text);
            reported = true;
        }
    }
    return reported;
}

// Reports each rule whose search line in `direction` an earlier rule's line begins. Reverse
// leaves out a second line equal to that rule's, which is reported once, as shared.
bool ReportNeverFiring(const char* path, const CheckedRules& rules, Direction direction,
                       bool foldsCase) {
    const bool forward = direction == Direction::Forward;
    const RuleLines& side = SearchedLines(rules, direction);
    bool reported = false;
    for (ptrdiff_t rule = 0; rule < rules.count; ++rule) {
        ptrdiff_t shadow = side.shadows[rule];
        if (shadow < 0 || (!forward && SameText(side.texts[rule], side.texts[shadow], foldsCase))) {
            continue;
        }
        ReportFinding(path, side.numbers[rule], Severity::Warning,
                      forward ? IDS_CHECK_FORWARD_NEVER_FIRES : IDS_CHECK_REVERSE_NEVER_FIRES,
                      static_cast<int>(rule + 1), Quote(side.texts[rule]).text,
                      static_cast<int>(shadow + 1), side.numbers[shadow],
                      Quote(side.texts[shadow]).text);
        reported = true;
    }
    return reported;
}

// Reports each rule whose second line equals that of the earliest rule that shadows it:
// Reverse gives back only the first of their first lines.
bool ReportSharedSecondLines(const char* path, const RuleLines& seconds, ptrdiff_t count,
                             bool foldsCase) {
    bool reported = false;
    for (ptrdiff_t rule = 0; rule < count; ++rule) {
        ptrdiff_t shadow = seconds.shadows[rule];
        if (shadow < 0 || !SameText(seconds.texts[rule], seconds.texts[shadow], foldsCase)) {
            continue;
        }
        ReportFinding(path, seconds.numbers[rule], Severity::Warning, IDS_CHECK_SHARED_SECOND_LINE,
                      static_cast<int>(rule + 1), Quote(seconds.texts[rule]).text,
                      static_cast<int>(shadow + 1), seconds.numbers[shadow],
                      static_cast<int>(shadow + 1));
        reported = true;
    }
    return reported;
}

// Reports each rule that fires in `direction` and whose replacement holds a search line that
// the run finds there, so that running the same direction over its result changes the text
// again. A rule that finds itself in a replacement equal to its search line gives the same
// text again.
bool ReportRepeatedMatches(const char* path, const CheckedRules& rules, Direction direction,
                           bool foldsCase) {
    const RuleLines& searched = SearchedLines(rules, direction);
    const RuleLines& written = WrittenLines(rules, direction);
    bool reported = false;
    for (ptrdiff_t rule = 0; rule < rules.count; ++rule) {
        ptrdiff_t found = searched.inReplacements[rule];
        bool fires = searched.shadows[rule] < 0 && searched.texts[rule].length > 0;
        if (found < 0 || !fires ||
            (found == rule && SameText(searched.texts[rule], written.texts[rule], foldsCase))) {
            continue;
        }
        ReportFinding(
            path, written.numbers[rule], Severity::Warning,
            direction == Direction::Forward ? IDS_CHECK_FORWARD_REPEATS : IDS_CHECK_REVERSE_REPEATS,
            static_cast<int>(rule + 1), Quote(written.texts[rule]).text,
            static_cast<int>(found + 1), searched.numbers[found],
            Quote(searched.texts[found]).text);
        reported = true;
    }
    return reported;
}

// Reports a rule whose search line passes through states that keep the step back in
// `direction`, where a text that begins it over and over costs its length at each break.
bool ReportSteppingBack(const char* path, const CheckedRules& rules, Direction direction) {
    const RuleLines& searched = SearchedLines(rules, direction);
    const ptrdiff_t rule = searched.steppingBackRule;
    if (rule < 0) return false;
    ReportFinding(path, searched.numbers[rule], Severity::Warning,
                  direction == Direction::Forward ? IDS_CHECK_FORWARD_STEPS_BACK
                                                  : IDS_CHECK_REVERSE_STEPS_BACK,
                  static_cast<int>(rule + 1), Quote(searched.texts[rule]).text,
                  static_cast<int>(searched.steppingBackStates));
    return true;
}

// Reports what concerns `direction` alone. Returns whether it warned.
bool ReportDirection(const char* path, const CheckedRules& rules, Direction direction,
                     bool foldsCase) {
    bool warned = ReportNeverFiring(path, rules, direction, foldsCase);
    if (direction == Direction::Reverse) {
        warned |= ReportSharedSecondLines(path, rules.secondLines, rules.count, foldsCase);
    }
    warned |= ReportRepeatedMatches(path, rules, direction, foldsCase);
    warned |= ReportSteppingBack(path, rules, direction);
    return warned;
}

bool Judges(CheckedDirections directions, Direction direction) {
    return direction == Direction::Forward ? directions.forward : directions.reverse;
}

constexpr Direction bothDirections[] = {Direction::Forward, Direction::Reverse};

// Reports what concerns each of the `directions` alone, Forward first. Returns whether it
// warned.
bool ReportEachDirection(const char* path, const CheckedRules& rules, CheckedDirections directions,
                         bool foldsCase) {
    bool warned = false;
    for (Direction direction : bothDirections) {
        if (Judges(directions, direction)) {
            warned |= ReportDirection(path, rules, direction, foldsCase);
        }
    }
    return warned;
}

// The rules that `named` lists by index (noRuleNamed ends a shorter list) as "rule N (line L)",
// by the lines of `side` that the way searched for, or "no rule".
void NameRules(char (&list)[textLimit], const uint32_t* named, const RuleLines& side) {
    list[0] = '\0';
    for (int k = 0; k < roundTripRulesNamed && named[k] != noRuleNamed; ++k) {
        char format[textLimit];
        LoadText(IDS_CHECK_RULE_ON_LINE, format, textLimit);
        size_t used = std::strlen(list);
        std::snprintf(list + used, sizeof list - used, "%s", k > 0 ? ", " : "");
        used = std::strlen(list);
        std::snprintf(list + used, sizeof list - used, format, static_cast<int>(named[k] + 1),
                      side.numbers[named[k]]);
    }
    if (list[0] == '\0') LoadText(IDS_GUARD_NO_RULE, list, textLimit);
}

// Reports the shortest text found that Forward and then Reverse do not give back, on the line
// of the first rule that Forward applies to it, with the rules of each way. Returns whether it
// warned.
bool ReportRoundTrip(const char* path, const CheckedRules& rules, const RoundTripSearch& search) {
    if (!search.found) return false;
    const int line = search.forwardRules[0] != noRuleNamed
                         ? rules.firstLines.numbers[search.forwardRules[0]]
                         : 0;
    ReportFinding(path, line, Severity::Warning, IDS_CHECK_ROUND_TRIP_FAILS,
                  Quote(search.text.Data(), search.textLength).text,
                  Quote(search.there.Data(), search.thereLength).text,
                  Quote(search.back.Data(), search.backLength).text,
                  static_cast<int>(search.firstDifference + 1));
    char forwardRules[textLimit], reverseRules[textLimit];
    NameRules(forwardRules, search.forwardRules, rules.firstLines);
    NameRules(reverseRules, search.reverseRules, rules.secondLines);
    ReportFinding(path, line, Severity::Warning, IDS_CHECK_ROUND_TRIP_RULES, forwardRules,
                  reverseRules);
    return true;
}

// Prints the string `textId`, filled in with `values`, as information on standard output.
template <typename... Values>
void PrintInformation(int textId, Values... values) {
    char text[findingSize];
    ComposeText(text, textId, values...);
    std::printf("%s\n", text);
}

// Prints which of the matching options are in force, when any is, by the words that a
// mapper's options line names them with.
void PrintOptionsInForce(const RuleOptions& options) {
    char list[64] = "";
    for (const OptionWord& o : optionWords) {
        if (!(options.*o.option)) continue;
        if (list[0] != '\0') std::strcat(list, ", ");
        std::strcat(list, o.word);
    }
    if (list[0] != '\0') PrintInformation(IDS_CHECK_OPTIONS, list);
}

// How the round trip was judged: by the rules alone, by every state of the two directions
// side by side, or by trying short texts, which proves nothing where it finds no failure.
struct RoundTripReach {
    bool provedByRules = false;
    RoundTripDecision decision;
};

// Judges the round trip in the cheapest way that answers: the rules alone where they show it,
// else every state, else short texts where the states outgrow their bounds. A failure found is
// in `search`. False when the heap refuses.
bool JudgeRoundTrip(const char* mapperText, const RuleOptions& options, RoundTripReach& reach,
                    RoundTripSearch& search) {
    if (!ProveRoundTrip(mapperText, options, reach.provedByRules)) return false;
    if (reach.provedByRules) return true;
    RoundTripDecision& decision = reach.decision;
    if (!DecideRoundTrip(mapperText, options, decision)) return false;
    switch (decision.answer) {
        case RoundTripAnswer::Proved:
            return true;
        case RoundTripAnswer::Fails:
            return DescribeRoundTripFailure(mapperText, options, decision.text.Data(),
                                            decision.textLength, search);
        case RoundTripAnswer::TooLarge:
            break;
    }
    return SearchRoundTrip(mapperText, options, search);
}

// Prints that the round trip is proved, or how far its search looked where it found nothing;
// then how many rules' second lines Forward leaves as they are, by the first of them.
void PrintRoundTripReach(const CheckedRules& rules, const RoundTripReach& reach,
                         const RoundTripSearch& search, const HeapArray<bool>& copied) {
    if (reach.provedByRules) {
        PrintInformation(IDS_CHECK_ROUND_TRIP_PROVED);
    } else if (reach.decision.answer == RoundTripAnswer::Proved) {
        PrintInformation(IDS_CHECK_ROUND_TRIP_DECIDED, static_cast<int>(reach.decision.states));
    } else if (!search.found && search.piecesSearched > 0) {
        PrintInformation(IDS_CHECK_ROUND_TRIP_SEARCHED, search.piecesSearched);
    }
    int count = 0;
    ptrdiff_t first = -1;
    for (ptrdiff_t rule = 0; rule < rules.count; ++rule) {
        if (!copied[rule]) continue;
        if (first < 0) first = rule;
        ++count;
    }
    if (first < 0) return;
    const SearchLine& second = rules.secondLines.texts[first];
    PrintInformation(IDS_CHECK_COPIED_SECOND_LINES, count, static_cast<int>(first + 1),
                     rules.secondLines.numbers[first], Quote(second).text);
}

// How many rules have an empty second text, which only .tsv can give.
int CountDeletions(const CheckedRules& rules) {
    int deletions = 0;
    for (ptrdiff_t rule = 0; rule < rules.count; ++rule) {
        deletions += rules.secondLines.texts[rule].length == 0;
    }
    return deletions;
}

// The check of the mapper text at `path`, its `length` bytes followed by a NUL, read with
// `given` and the options that the mapper names, for the directions `directions`.
int CheckMapperText(const char* path, const char* mapperText, ptrdiff_t length,
                    const RuleOptions& given, CheckedDirections directions, bool strict) {
    MapperStart start = ClassifyMapperStart(mapperText, length);
    // Read as it is, UTF-16 text would end at its first NUL and be reported as a corrupt
    // first rule, which would not tell what is wrong.
    if (start == MapperStart::Utf16) {
        ReportFinding(path, 0, Severity::Error, IDS_CHECK_UTF16);
        return exitFailure;
    }
    const RuleOptions options = OptionsInForce(given, mapperText);
    CheckedRules rules;
    bool read = ReadCheckedRules(rules, options, mapperText);
    for (Direction direction : bothDirections) {
        RuleOptions run = options;
        run.direction = direction;
        if (read && Judges(directions, direction)) {
            read = FindRepeatedMatches(rules, run, mapperText) &&
                   FindSteppingBack(rules, run, mapperText);
        }
    }
    // The round trip is searched only where every rule is read: a corrupt rule ends the check.
    RoundTripReach reach;
    RoundTripSearch roundTrip;
    HeapArray<bool> copied;
    ptrdiff_t copiedCount = 0;
    if (read && directions.roundTrip && rules.corrupt.rule == 0) {
        read = JudgeRoundTrip(mapperText, options, reach, roundTrip) &&
               FindCopiedSecondLines(mapperText, options, copied, copiedCount);
    }
    if (!read) {
        ReportFailure(path, IDS_MAPPER_NO_MEMORY);
        return exitFailure;
    }
    const CorruptRulePlace& corrupt = rules.corrupt;
    if (corrupt.rule != 0) {
        ReportFinding(path, corrupt.line, Severity::Error, IDS_MAPPER_CORRUPT, corrupt.rule);
    }
    bool warned = false;
    if (rules.count == 0 && corrupt.rule == 0) {
        ReportFinding(path, 0, Severity::Warning, IDS_CHECK_NO_RULES);
        warned = true;
    }
    // Lines are judged as the run compares them: under the matching options. Equal lines and
    // dropped spaces concern both directions; each direction checked is then judged alone.
    const bool foldsCase = ComparesWithoutCase(options);
    warned |= ReportEqualLines(path, rules, foldsCase);
    warned |= ReportTrailingSpaces(path, rules);
    // Each direction checked is judged on its own, before anything that takes the two together.
    warned |= ReportEachDirection(path, rules, directions, foldsCase);
    if (corrupt.rule != 0) return exitFailure;
    if (directions.roundTrip) warned |= ReportRoundTrip(path, rules, roundTrip);

    if (start == MapperStart::Utf8Mark) PrintInformation(IDS_CHECK_UTF8_MARK);
    PrintOptionsInForce(options);
    if (int deletions = CountDeletions(rules)) PrintInformation(IDS_CHECK_DELETIONS, deletions);
    if (directions.roundTrip) PrintRoundTripReach(rules, reach, roundTrip, copied);
    PrintInformation(IDS_MAPPER_RULE_COUNT, static_cast<int>(rules.count));
    return strict && warned ? exitFailure : exitSuccess;
}

}  // namespace

bool ReadMapperFile(const char* path, char*& mapperText, ptrdiff_t& size, FileIdentity* identity) {
    errno = 0;
    ReadResult result = ReadFileToItsEnd(mapperText, path, size, 1, identity);
    if (result != ReadResult::Read) {
        ReportFailure(path, MapperReadFailureText(result),
                      result == ReadResult::Unreadable ? errno : 0);
    }
    return result == ReadResult::Read;
}

void ReportCorruptRule(const char* path, MapperSource& source, const char* mapperText) {
    CorruptRulePlace corrupt = FindCorruptRule(source, mapperText);
    char text[findingSize];
    ComposeText(text, IDS_CORRUPT_RULE_ON_LINE, corrupt.rule, corrupt.line);
    ReportFailureText(path, text);
}

int CheckMapper(const char* path, const RuleOptions& options, CheckedDirections directions,
                bool strict) {
    HeapBlock mapperText;
    ptrdiff_t size = 0;
    if (!ReadMapperFile(path, mapperText.Receive(), size)) return exitFailure;
    // The whole mapper is checked, not only the rules that a target reaches, as the window
    // meets them.
    return CheckMapperText(path, mapperText.Get(), size - 1, options, directions, strict);
}
