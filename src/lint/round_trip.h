// Whether Reverse gives back what Forward made, for texts that hold no rule's second line: a
// search of every text made of up to some number of pieces, each piece a rule's first line or
// a single byte (of the rules' bytes, and one byte of no rule, a word character and another
// not, where those exist), as many pieces as keep the texts tried within a bound. Each text
// that holds a second line is left out, since Reverse turns that back whatever Forward did.
// The search proves nothing about longer texts; what it reports says how far it looked.
//
// Also which rules' second lines Forward leaves as they are (text that holds one is turned
// into the rule's first line by Reverse, though Forward never wrote it).
#pragma once

#include <cstddef>
#include <cstdint>

#include "common/heap_array.h"
#include "engine/rule_list.h"
#include "engine/rule_options.h"

// The most rules that a counterexample names in each direction.
constexpr int roundTripRulesNamed = 4;

struct RoundTripSearch {
    // Every text of up to this many pieces was tried; 0 where the mapper has no rules.
    int piecesSearched = 0;
    // A shortest text of those tried that does not come back, if any: its bytes, what Forward
    // makes of it and what Reverse makes of that, and the first offset at which the last
    // differs from the text.
    bool found = false;
    HeapArray<char> text, there, back;
    ptrdiff_t textLength = 0, thereLength = 0, backLength = 0;
    ptrdiff_t firstDifference = 0;
    // The rules, by index in file order, that Forward and Reverse applied to it (the first
    // roundTripRulesNamed of each), and how many there are; noRuleNamed ends a shorter list.
    uint32_t forwardRules[roundTripRulesNamed];
    uint32_t reverseRules[roundTripRulesNamed];
};

constexpr uint32_t noRuleNamed = UINT32_MAX;

// Reads both sides of the mapper's rules: `firsts` as Forward searches for them, `seconds` as
// Reverse does. False when the heap refuses.
bool ReadBothSides(const char* mapperText, const RuleOptions& options, RuleList& firsts,
                   RuleList& seconds);

// Whether Reverse gives back every text that holds no second line, however long, shown by a
// condition on the rules alone: no second line of any rule appears within the second line of
// a rule that Forward applies, overlaps its start or its end, or holds it, other than that
// rule's own, and none of those is empty. Forward's result is then the text's bytes between
// whole replacements, in which Reverse can find nothing else, so it finds each replacement
// and writes back what Forward matched. The condition is sufficient, not necessary; it is
// judged only without matching options (whole words, letter case), and for lines short enough
// to compare every part of each (`proved` is false otherwise). False when the heap refuses.
bool ProveRoundTrip(const char* mapperText, const RuleOptions& options, bool& proved);

// Searches the texts of the mapper `mapperText` under the matching options and format of
// `options` (its direction is not looked at) for one that Reverse does not give back. False
// when the heap refuses.
bool SearchRoundTrip(const char* mapperText, const RuleOptions& options, RoundTripSearch& search);

// Fills `search` with the `length` bytes at `text`, known not to come back, and what Forward
// and Reverse make of them, as SearchRoundTrip does for the text it finds. False when the heap
// refuses.
bool DescribeRoundTripFailure(const char* mapperText, const RuleOptions& options, const char* text,
                              ptrdiff_t length, RoundTripSearch& search);

// By rule, in file order, into `copied` (one for each complete rule): whether Forward leaves
// the rule's second line, as a text of its own, as it is, so that Reverse would turn text that
// holds it into the rule's first line. False when the heap refuses.
bool FindCopiedSecondLines(const char* mapperText, const RuleOptions& options,
                           HeapArray<bool>& copied, ptrdiff_t& count);
