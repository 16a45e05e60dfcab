// The trie that the matcher is built from, with its failure links and held matches, as the
// two halves of the build share it: rule_matcher_build.cpp makes it and lays out the states,
// rule_matcher_resume.cpp works out from it where a scan goes on after a longer search line
// broke off. Only the build sees it; a built matcher keeps none of it.
#pragma once

#include <cstdint>

#include "common/heap_array.h"
#include "engine/rule_matcher.h"

// As a failure link while building: the dead state, in which no match can begin any more.
constexpr uint32_t deadNode = UINT32_MAX;
constexpr uint32_t trieRoot = 0;

// The trie of the search lines, from which the states are laid out.
struct Trie : TriePaths {
    HeapArray<uint32_t> failNode;  // the node that continues, or deadNode
    // By rule: whether its search line begins with an earlier rule's line or equals it, so that
    // the rule never fires and is left out.
    HeapArray<bool> neverFires;
    // The match that the walk holds at the node: the nearest node on its path that has a
    // match, and how many bytes before the node that match ends.
    HeapArray<uint32_t> heldRule;
    HeapArray<uint32_t> heldBack;
};

// Fills `table` for the states of `t`, numbered by `stateOf` and laid out in `m`, whose rows
// are filled: for each state whose held back is at least resumeLeastHeldBack, where a scan goes
// on when a longer search line breaks off there. Returns false when the heap refuses or the
// resumes' matches outgrow their numbers.
bool BuildResumeTable(ResumeTable& table, const RuleMatcher& m, const Trie& t,
                      const uint32_t* stateOf);
