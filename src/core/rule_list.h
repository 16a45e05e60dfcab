// The rules of a mapper, read once for a whole run, with the sides picked by direction. The
// exchange engine matches against this list instead of rereading the mapper at every target
// position: the search lines, as views into the mapper text, build the matcher; what an
// exchange needs of a rule is kept small and apart, so that the rules met often stay in the
// cache.
#pragma once

#include <cstddef>
#include <cstdint>

#include "heap_array.h"

struct SearchLine {
    const char* start;
    ptrdiff_t length;
};

struct RuleExchange {
    uint32_t searchLength;
    uint32_t replacementOffset;  // in RuleList::replacementText
    uint32_t replacementLength;
};

// Behind the last replacement the text keeps this many spare bytes, so that a short
// replacement can be copied as one word.
constexpr size_t replacementSpare = 16;

struct RuleList {
    // The complete rules in file order; `count` of them are in use.
    HeapArray<SearchLine> searches;
    HeapArray<RuleExchange> exchanges;
    // The replacements back to back, then replacementSpare bytes; `textEnd` is past them.
    HeapArray<char> replacementText;
    const char* textEnd = nullptr;
    ptrdiff_t count = 0;
    // 0 when the mapper ends after its last complete rule; otherwise the number of the
    // incomplete rule that follows them, which a run reports only when it reaches a target
    // position where none of the complete rules matches.
    int corruptRule = 0;
};

// Reads the rules of the NUL-terminated `mapperText` with RuleReader, up to the end of the
// text or up to the first incomplete rule. Forward (nonzero `direction`) searches for first
// lines, Reverse for second lines. Returns 0 when the heap refuses, or a line is too long to
// be held.
int ReadRuleList(RuleList& list, int direction, const char* mapperText);
