#include "cli/mapper_file.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "cli/command_line.h"
#include "cli/reports.h"
#include "common/buffer_sizes.h"
#include "common/platform.h"
#include "common/scoped.h"
#include "common/string_table.h"
#include "files/target_transfer.h"
#include "files/transform_report.h"
#include "lint/mapper_lint.h"

namespace {

// A rule line is quoted with at most this many of its bytes, and "..." after them when it is
// longer: a line may be as long as the mapper.
constexpr ptrdiff_t quotedBytes = 60;
constexpr char cutMark[] = "...";

struct QuotedLine {
    char text[quotedBytes + sizeof cutMark + 2];  // with its two quotation marks
};

// A finding as printed: its text with, at the most, six numbers and two quoted lines.
constexpr int findingSize = textLimit + 6 * 11 + 2 * sizeof(QuotedLine);

QuotedLine Quote(const SearchLine& line) {
    ptrdiff_t shown = line.length;
    if (shown > quotedBytes) {
        shown = quotedBytes;
        // Cut before a UTF-8 character rather than through it; a code page's bytes lose at
        // most three bytes more to this.
        for (int k = 0; k < 3 && (static_cast<unsigned char>(line.start[shown]) & 0xC0) == 0x80;
             ++k) {
            --shown;
        }
    }
    QuotedLine quoted;
    std::snprintf(quoted.text, sizeof quoted.text, "\"%.*s%s\"", static_cast<int>(shown),
                  line.start, shown < line.length ? cutMark : "");
    return quoted;
}

// Reports the string `textId`, filled in with `values`, as concerning the mapper at `path`.
template <typename... Values>
void ReportFinding(const char* path, int textId, Values... values) {
    char format[textLimit];
    char text[findingSize];
    LoadText(textId, format, textLimit);
    std::snprintf(text, sizeof text, format, values...);
    ReportFailureText(path, text);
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

// Reports with the string `textId` each rule of `count` whose line of `side` an earlier rule's
// line begins; one equal to that rule's line is left out when `leaveEqualLines`. Returns
// whether anything was reported.
bool ReportNeverFiring(const char* path, int textId, const RuleLines& side, ptrdiff_t count,
                       bool leaveEqualLines, bool foldsCase) {
    bool reported = false;
    for (ptrdiff_t rule = 0; rule < count; ++rule) {
        ptrdiff_t shadow = side.shadows[rule];
        if (shadow < 0 ||
            (leaveEqualLines && SameText(side.texts[rule], side.texts[shadow], foldsCase))) {
            continue;
        }
        ReportFinding(path, textId, static_cast<int>(rule + 1), side.numbers[rule],
                      Quote(side.texts[rule]).text, static_cast<int>(shadow + 1),
                      side.numbers[shadow], Quote(side.texts[shadow]).text);
        reported = true;
    }
    return reported;
}

// Reports each rule of `count` whose second line equals that of the earliest rule that
// shadows it: Reverse gives back only the first of their first lines. Returns whether
// anything was reported.
bool ReportSharedSecondLines(const char* path, const RuleLines& seconds, ptrdiff_t count,
                             bool foldsCase) {
    bool reported = false;
    for (ptrdiff_t rule = 0; rule < count; ++rule) {
        ptrdiff_t shadow = seconds.shadows[rule];
        if (shadow < 0 || !SameText(seconds.texts[rule], seconds.texts[shadow], foldsCase)) {
            continue;
        }
        ReportFinding(path, IDS_CHECK_SHARED_SECOND_LINE, static_cast<int>(rule + 1),
                      seconds.numbers[rule], Quote(seconds.texts[rule]).text,
                      static_cast<int>(shadow + 1), seconds.numbers[shadow],
                      static_cast<int>(shadow + 1));
        reported = true;
    }
    return reported;
}

// Prints the string `textId`, filled in with `values`, as information on standard output.
template <typename... Values>
void PrintInformation(int textId, Values... values) {
    char format[textLimit];
    char text[composeBufferSize];
    LoadText(textId, format, textLimit);
    // A text without values is printed as it stands, not read as a format.
    if constexpr (sizeof...(Values) == 0) {
        std::snprintf(text, sizeof text, "%s", format);
    } else {
        std::snprintf(text, sizeof text, format, values...);
    }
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

// How many rules have an empty second text, which only .tsv can give.
int CountDeletions(const CheckedRules& rules) {
    int deletions = 0;
    for (ptrdiff_t rule = 0; rule < rules.count; ++rule) {
        deletions += rules.secondLines.texts[rule].length == 0;
    }
    return deletions;
}

// The check of the mapper text at `path`, its `length` bytes followed by a NUL, read with
// `given` and the options that the mapper names.
int CheckMapperText(const char* path, const char* mapperText, ptrdiff_t length,
                    const RuleOptions& given, bool strict) {
    MapperStart start = ClassifyMapperStart(mapperText, length);
    // Read as it is, UTF-16 text would end at its first NUL and be reported as a corrupt
    // first rule, which would not tell what is wrong.
    if (start == MapperStart::Utf16) {
        ReportFailure(path, IDS_CHECK_UTF16);
        return exitFailure;
    }
    bool warned = false;

    const RuleOptions options = OptionsInForce(given, mapperText);
    CheckedRules rules;
    if (!ReadCheckedRules(rules, options, mapperText)) {
        ReportFailure(path, IDS_MAPPER_NO_MEMORY);
        return exitFailure;
    }
    if (rules.corruptRule != 0) {
        ReportFinding(path, IDS_CHECK_CORRUPT_RULE, rules.corruptRule, rules.corruptLine);
    }
    // Lines are judged as the run compares them: under the matching options.
    const bool foldsCase = ComparesWithoutCase(options);
    warned |= ReportNeverFiring(path, IDS_CHECK_FORWARD_NEVER_FIRES, rules.firstLines, rules.count,
                                false, foldsCase);
    // A second line equal to its shadow's is reported once, as shared.
    warned |= ReportNeverFiring(path, IDS_CHECK_REVERSE_NEVER_FIRES, rules.secondLines, rules.count,
                                true, foldsCase);
    warned |= ReportSharedSecondLines(path, rules.secondLines, rules.count, foldsCase);
    if (rules.corruptRule != 0) return exitFailure;

    if (start == MapperStart::Utf8Mark) PrintInformation(IDS_CHECK_UTF8_MARK);
    PrintOptionsInForce(options);
    if (int deletions = CountDeletions(rules)) PrintInformation(IDS_CHECK_DELETIONS, deletions);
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

void ReportCorruptRule(const char* path, int rule) {
    ReportFinding(path, IDS_MAPPER_CORRUPT, rule);
}

int CheckMapper(const char* path, const RuleOptions& options, bool strict) {
    HeapBlock mapperText;
    ptrdiff_t size = 0;
    if (!ReadMapperFile(path, mapperText.Receive(), size)) return exitFailure;
    // The whole mapper is checked, not only the rules that a target reaches: a transformation
    // meets a corrupt rule only where every rule before it fails to match.
    return CheckMapperText(path, mapperText.Get(), size - 1, options, strict);
}
