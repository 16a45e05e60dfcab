// What kestrova-cli's --check looks for in a mapper beyond its rule count: a file saved in an
// encoding that the rule reader cannot take, an incomplete rule, rules that a transformation
// can never apply, replacements that a second run would change again, and search lines where
// a scan may read bytes again many times over. Nothing here
// prints; CheckMapper words what is found and reports it.
#pragma once

#include <cstddef>
#include <cstdint>

#include "common/heap_array.h"
#include "engine/rule_list.h"
#include "engine/rule_options.h"

// How the raw bytes of a mapper file begin.
enum class MapperStart {
    Text,      // as a mapper's text should
    Utf8Mark,  // a UTF-8 byte-order mark, which the readers skip
    Utf16,     // a UTF-16 mark, or a NUL beside each byte of the first characters
};

// Looks at the first bytes of the `size` bytes of a mapper file, NULs included: the text that
// the reader sees ends at the first NUL, which in UTF-16 is one byte in.
MapperStart ClassifyMapperStart(const char* bytes, ptrdiff_t size);

// Numbers lines as an editor does, where the rule reader does not: CR LF ends one line, a lone
// CR or LF one each, so that blank lines count. The positions asked about only move forwards,
// so that numbering every rule of a mapper reads its text once.
class LineCounter {
public:
    explicit LineCounter(const char* textStart) : counted(textStart) {}

    // The number, from 1, of the line that holds `position`, at or after the last one asked
    // about.
    int LineOf(const char* position);

private:
    const char* counted;  // the line ends before it are in `line`
    int line = 1;
};

// Where the rules of a mapper end in an incomplete rule: its number and the line that its first
// line stands on; both 0 when the mapper ends after its last complete rule.
struct CorruptRulePlace {
    int rule = 0;
    int line = 0;
};

// Reads the rules of `source`, the NUL-terminated `mapperText` opened in its format, up to
// their end, and tells where an incomplete rule stops them: the rule list says only that one
// does, and kestrova-cli refuses such a mapper by the rule's line before any target.
CorruptRulePlace FindCorruptRule(MapperSource& source, const char* mapperText);

// One side of every rule: its texts (views into the mapper text, or into the texts decoded
// from it), the lines they stand on, which rule keeps each from ever firing in the direction
// that searches for them, and which of them that direction finds again in its replacements.
struct RuleLines {
    HeapArray<SearchLine> texts;
    HeapArray<int> numbers;  // the line of the file that each text stands on
    // The index of the earliest rule whose line begins or equals this one's, or -1.
    HeapArray<ptrdiff_t> shadows;
    // For each rule, the rule whose line of this side a run in the direction that searches
    // for this side finds first in the rule's replacement (its text of the other side), or
    // -1; empty until FindRepeatedMatches has looked for that direction.
    HeapArray<ptrdiff_t> inReplacements;
    // A rule whose line passes through states where a longer line that breaks off makes the
    // scan read the bytes after the match held again, and how many such states the matcher of
    // the direction that searches for this side has (ResumeTable::steppingBack); -1 and 0
    // until FindSteppingBack has looked, and where there are none.
    ptrdiff_t steppingBackRule = -1;
    uint32_t steppingBackStates = 0;
};

// The rules of a mapper as --check reads them, in file order.
struct CheckedRules {
    MapperSource source;    // what the texts of .tsv point into
    RuleLines firstLines;   // what Forward searches for
    RuleLines secondLines;  // what Reverse searches for
    ptrdiff_t count = 0;
    CorruptRulePlace corrupt;  // the incomplete rule that ends the reading, if any
};

// Reads the complete rules of the NUL-terminated `mapperText` in the format of `options` with
// ReadMapperRule, up to its end or up to the first incomplete rule, and finds the shadows of
// both sides as the matcher decides them (FindShadows). False when the heap refuses.
bool ReadCheckedRules(CheckedRules& rules, const RuleOptions& options, const char* mapperText);

// The side of `rules` that `direction` searches for, and the side that it writes.
RuleLines& SearchedLines(CheckedRules& rules, Direction direction);
const RuleLines& SearchedLines(const CheckedRules& rules, Direction direction);
const RuleLines& WrittenLines(const CheckedRules& rules, Direction direction);

// Fills the inReplacements of the side that the direction of `options` searches for: each
// replacement is scanned as a target by the matcher of the mapper's rules under `options`,
// `mapperText` being the text that `rules` were read from, so that a rule found there is the
// one a second run would apply first (under whole words, the lines compare plainly: a
// replacement's neighbours are not known). False when the heap refuses.
bool FindRepeatedMatches(CheckedRules& rules, const RuleOptions& options, const char* mapperText);

// Fills steppingBackRule and steppingBackStates of the side that the direction of `options`
// searches for, from the matcher of the mapper's rules under `options`, `mapperText` being the
// text that `rules` were read from. False when the heap refuses.
bool FindSteppingBack(CheckedRules& rules, const RuleOptions& options, const char* mapperText);

// Whether the .n2n rule line `line`, a view into the mapper text, was read without the spaces
// that end it in the file.
bool LostTrailingSpaces(const SearchLine& line);
