// Whole words in the fast engine. The automaton finds each match as if no option were given:
// at the leftmost position where a rule matches, the first rule in file order. Where the word
// edges allow that match, it is the one whole words give too, since no earlier rule matches
// there. Where they refuse it, the later rules that match at the same position are tried in
// file order along the trie of every search line; and where none is allowed, the byte there
// is copied and the scan begins again at the next one. So the cost of whole words falls only
// where a match is found, and mostly where one is refused.
#pragma once

#include "engine/rule_matcher.h"
#include "engine/start_groups.h"
#include "engine/word_characters.h"

// Whether whole words refuse the match of `rule` from `matchStart` to `matchEnd`, in the
// bytes from `start` to `end` that the neighbouring characters are read from: at one of its
// edges both the search line's character and the target's neighbour are word characters.
inline bool RefusedInWords(const WordPaths& words, uint32_t rule, const char* start,
                           const char* matchStart, const char* matchEnd, const char* end) {
    const uint8_t edges = words.edges[rule];
    return ((edges & wordAtStart) != 0 && WordCharacterBefore(start, matchStart)) ||
           ((edges & wordAtEnd) != 0 && WordCharacterAt(matchEnd, end));
}

// The match that whole words allow at `at`, where they refuse the match of `refused` up to
// `refusedEnd`, the automaton's: of the rules whose search line the target begins with there,
// the first in file order whose match they do not refuse. Its rule is noRule where there is
// none. Where the refused match was allowed at its start, the rivals of its rule say which
// shorter rule is allowed, and only the longer ones are looked for along the trie; else the
// trie is walked from the root.
FoundMatch FirstWordMatch(const RuleMatcher& matcher, uint32_t refused, bool refusedAtStart,
                          const char* start, const char* at, const char* refusedEnd,
                          const char* end);
