// The matcher that finds where the next rule applies. From a position in the target it finds
// the nearest position at which some rule's search line starts, and there the rule that comes
// first in the file: exactly the rule that trying every rule in file order at each position in
// turn would apply. The exchange engine builds one per run from the rule list.
//
// It is an Aho-Corasick automaton over byte classes with leftmost-first semantics. A search
// line that begins with an earlier rule's search line (or equals it) is left out, since that
// rule wins wherever both match; and no failure transition leaves a state that has seen a
// match, so a match found is never given up for one that starts later. The states nearest the
// start keep full rows of transitions, as a DFA; when the rows would take too much memory, the
// deeper states keep only their children and a failure link, in small records. Positions that no
// search line can start at are skipped by a prefilter (memchr when one byte begins every search
// line, else a table of the byte pairs that begin one) for as long as it skips enough to pay.
#pragma once

#include <cstddef>
#include <cstdint>

#include "heap_array.h"
#include "rule_list.h"
#include "start_groups.h"

struct RuleMatcher {
    // Bytes that occur in no search line share class 0; every other byte has a class of its
    // own. A row holds the rule its state matches, or noRule, then a column per class.
    unsigned char classOf[256];
    uint32_t classCount;

    // State numbers sort the states so that one comparison finds the common case: 0 is the
    // dead state, then come the states with a full row that complete a match, then the start
    // state, then the other states with a full row, each number premultiplied by the row
    // length; from `sparseBase` on, the states without a row, by where their records lie.
    uint32_t startState;
    uint32_t sparseBase;
    HeapArray<uint32_t> rows;

    // The states without a row, one record each, in depth-first order so that a walk along a
    // search line mostly reads on in memory: the failure state, the rule a match ending there
    // applies or noRule, the number of children, their classes four to a word in the order of
    // the classes, then the children's states. State sparseBase + i is the record at i.
    HeapArray<uint32_t> sparseStates;

    // The rules' records, which are fetched into the cache as soon as their match is seen.
    const RuleExchange* exchanges;

    // The bytes that start some search line; when there is only one, it is `firstByte`. And
    // whether each pair of bytes can start a match, by the pair as a number, first byte high.
    int firstByteCount;
    unsigned char firstByte;
    bool startsMatch[256];
    HeapArray<bool> startPairs;
    // For a few search lines, a finer filter than the pairs; see start_groups.h.
    StartGroups startGroups;
    // The prefilter's record in the current run, since it is given up when it does not pay.
    bool prefilterInUse;
    uint32_t prefilterCalls;
    size_t prefilterSkipped;
};

constexpr uint32_t noRule = UINT32_MAX;
constexpr uint32_t deadState = 0;

// The words of a record in RuleMatcher::sparseStates.
enum SparseStateWord : uint32_t {
    sparseFailState,
    sparseMatchRule,
    sparseChildCount,
    sparseChildClasses,  // the first of (count + 3) / 4 words, then the children's states
};

// Builds the matcher for the search lines of `list`, in time proportional to their length.
// The rows of the states nearest the start take at most `denseTableBytes` (the start state
// always has one). Every table comes from ResizeHeapBlock; returns 0 when the heap refuses.
int BuildRuleMatcher(RuleMatcher& matcher, const RuleList& list, size_t denseTableBytes);

struct RuleMatch {
    ptrdiff_t rule;   // its index in the rule list
    const char* end;  // one past the matched bytes, which are the rule's search line
};

// Finds the first match at or after `from` that ends at or before `end`: the nearest start,
// and the first rule in the file among those that start there. Returns 0 when there is none.
// Reads no byte at or past `end`. Updates the prefilter's record.
int FindRuleMatch(RuleMatcher& matcher, const char* from, const char* end, RuleMatch& match);
