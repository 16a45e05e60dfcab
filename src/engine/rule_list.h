// The rules of a mapper, read once for a whole run, with the sides picked by direction. The
// exchange engine matches against this list instead of rereading the mapper at every target
// position: the search lines, as views into the mapper text (or, for .tsv, into the texts
// decoded from it), build the matcher; what an exchange needs of a rule is kept small and
// apart, so that the rules met often stay in the cache.
#pragma once

#include <cstddef>
#include <cstdint>

#include "common/heap_array.h"
#include "engine/mapper_rules.h"
#include "engine/rule_options.h"

// What an exchange needs of a rule, in 32 bytes: a replacement of up to 20 bytes is held in
// the record itself, so that most exchanges read one record and nothing else.
struct RuleRecord {
    uint32_t searchLength;
    uint32_t replacementLength;
    uint32_t replacementOffset;  // in RuleList::replacementText, for a longer replacement
    char shortReplacement[20];
};
static_assert(sizeof(RuleRecord) == 32, "an exchange reads 32 bytes of its rule");

struct RuleList {
    // The mapper text that the rules were read from, and what the search lines of .tsv point
    // into.
    MapperSource source;
    // The complete rules in file order; `count` of them are in use. A search line may be
    // empty (in Reverse, a .tsv rule whose replacement is empty): that rule never fires.
    HeapArray<SearchLine> searches;
    HeapArray<RuleRecord> records;
    // The replacements too long for their records, back to back.
    HeapArray<char> replacementText;
    ptrdiff_t count = 0;
    // 0 when the mapper ends after its last complete rule; otherwise the number of the
    // incomplete rule that follows them, which a run reports only when it reaches a target
    // position where none of the complete rules matches.
    int corruptRule = 0;
};

// The replacement of `rule`, and the end of the bytes that may be read from it.
inline const char* ReplacementOf(const RuleList& list, const RuleRecord& rule,
                                 const char*& readableEnd) {
    if (rule.replacementLength <= sizeof rule.shortReplacement) {
        readableEnd = rule.shortReplacement + sizeof rule.shortReplacement;
        return rule.shortReplacement;
    }
    const char* replacement = list.replacementText.Data() + rule.replacementOffset;
    readableEnd = replacement + rule.replacementLength;
    return replacement;
}

// Reads the rules of the NUL-terminated `mapperText` in the format of `options` with
// ReadMapperRule, up to the end of the text or up to the first incomplete rule. Forward
// searches for first lines, Reverse for second lines, as the direction of `options` says.
// Returns false when the heap refuses, or a line is too long to be held.
bool ReadRuleList(RuleList& list, const RuleOptions& options, const char* mapperText);
