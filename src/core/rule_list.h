// The rules of a mapper, read once for a whole run: each rule's search line and replacement,
// picked by direction, as views into the mapper text. The exchange engine matches against
// this list instead of rereading the mapper at every target position.
#pragma once

#include <cstddef>

#include "heap_array.h"

struct Rule {
    const char* search;
    ptrdiff_t searchLength;
    const char* replacement;
    ptrdiff_t replacementLength;
};

struct RuleList {
    HeapArray<Rule> rules;  // the complete rules in file order; `count` of them are in use
    ptrdiff_t count = 0;
    // 0 when the mapper ends after its last complete rule; otherwise the number of the
    // incomplete rule that follows them, which a run reports only when it reaches a target
    // position where none of the complete rules matches.
    int corruptRule = 0;
    // Where the reader stopped: every byte before it belongs to the mapper text.
    const char* textEnd = nullptr;
};

// Reads the rules of the NUL-terminated `mapperText` with RuleReader, up to the end of the
// text or up to the first incomplete rule. Forward (nonzero `direction`) searches for first
// lines, Reverse for second lines. Returns 0 when the heap refuses.
int ReadRuleList(RuleList& list, int direction, const char* mapperText);
