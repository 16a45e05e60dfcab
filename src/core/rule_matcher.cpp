// Finding matches: the prefilter and the automaton's walk over the target.
#include "rule_matcher.h"

#include <cstring>

namespace {

// The prefilter is checked after this many calls, and given up when it skipped fewer bytes a
// call on average than this: below that the calls cost more than the automaton would.
constexpr uint32_t prefilterTrialCalls = 256;
constexpr size_t prefilterLeastSkip = 8;

// The pair of bytes at `at` as one number, the first byte high.
inline unsigned PairAt(const char* at) {
    return static_cast<unsigned>(static_cast<unsigned char>(at[0])) << 8 |
           static_cast<unsigned char>(at[1]);
}

// Skips the positions at which no search line can start: with memchr when only one byte
// begins one, else by the start groups where they are in use and by the pair of bytes at the
// position, four positions a step, and by the last byte alone.
inline const char* SkipToPossibleStart(const RuleMatcher& m, const char* at, const char* end) {
    if (at == end) return end;
    if (m.firstByteCount == 1) {
        const void* hit = std::memchr(at, m.firstByte, static_cast<size_t>(end - at));
        return hit != nullptr ? static_cast<const char*>(hit) : end;
    }
    if (m.startGroups.inUse && SkipByStartGroups(m.startGroups, at, end)) return at;
    const bool* startPairs = m.startPairs.Data();
    for (; end - at >= 5; at += 4) {
        // Added, not or-ed with ||, so that the four lookups need no branch between them.
        if (startPairs[PairAt(at)] + startPairs[PairAt(at + 1)] + startPairs[PairAt(at + 2)] +
                startPairs[PairAt(at + 3)] !=
            0) {
            break;
        }
    }
    for (; end - at >= 2; ++at) {
        if (startPairs[PairAt(at)]) return at;
    }
    return m.startsMatch[static_cast<unsigned char>(*at)] ? at : end;
}

// The prefilter, keeping count of what it skips. Where most bytes can start a match it skips
// too little to pay for the calls, and every so many calls it is checked and given up for the
// rest of the run if so; the automaton then simply runs through the start state.
const char* Prefilter(RuleMatcher& m, const char* at, const char* end) {
    const char* from = at;
    at = SkipToPossibleStart(m, at, end);
    m.prefilterSkipped += static_cast<size_t>(at - from);
    if (++m.prefilterCalls == prefilterTrialCalls) {
        if (m.prefilterSkipped < prefilterTrialCalls * prefilterLeastSkip) {
            m.prefilterInUse = false;
        }
        m.prefilterCalls = 0;
        m.prefilterSkipped = 0;
    }
    return at;
}

// The record of a state without a row.
inline const uint32_t* SparseRecord(const RuleMatcher& m, uint32_t state) {
    return m.sparseStates.Data() + (state - m.sparseBase);
}

// The state after reading a byte of class `c` in a state without a row: it looks among its
// children, then goes on from its failure state; the chain ends in a state with a row, the
// dead state at the latest.
uint32_t SparseNextState(const RuleMatcher& m, uint32_t state, unsigned char c) {
    while (state >= m.sparseBase) {
        const uint32_t* record = SparseRecord(m, state);
        uint32_t count = record[sparseChildCount];
        const uint32_t* classWords = record + sparseChildClasses;
        const unsigned char* classes = reinterpret_cast<const unsigned char*>(classWords);
        for (uint32_t child = 0; child < count && classes[child] <= c; ++child) {
            if (classes[child] == c) return classWords[(count + 3) / 4 + child];
        }
        state = record[sparseFailState];
    }
    return m.rows[state + 1 + c];
}

}  // namespace

int FindRuleMatch(RuleMatcher& matcher, const char* from, const char* end, RuleMatch& match) {
    if (matcher.firstByteCount == 0) return 0;
    const unsigned char* classOf = matcher.classOf;
    const uint32_t* rows = matcher.rows.Data();
    const uint32_t* columns = rows + 1;
    const uint32_t startState = matcher.startState;
    const uint32_t sparseBase = matcher.sparseBase;
    // The states from `plainFirst` up to the sparse ones need no attention: they lie inside a
    // possible match, or are the start state while the prefilter is not in use. They all have
    // rows, and the inner loop runs through them.
    uint32_t plainFirst = matcher.prefilterInUse ? startState + 1 : startState;
    uint32_t plainCount = sparseBase - plainFirst;
    const char* at = matcher.prefilterInUse ? Prefilter(matcher, from, end) : from;
    uint32_t state = startState;
    int found = 0;
    while (at < end) {
        unsigned char c = classOf[static_cast<unsigned char>(*at++)];
        state = state < sparseBase ? columns[state + c] : SparseNextState(matcher, state, c);
        while (state - plainFirst < plainCount) {
            if (at == end) return found;
            state = columns[state + classOf[static_cast<unsigned char>(*at++)]];
        }
        if (state == startState) {
            at = Prefilter(matcher, at, end);
            if (!matcher.prefilterInUse) {
                plainFirst = startState;
                plainCount = sparseBase - plainFirst;
            }
        } else if (state == deadState) {
            break;
        } else {
            uint32_t rule =
                state < sparseBase ? rows[state] : SparseRecord(matcher, state)[sparseMatchRule];
            if (rule != noRule) {
                // The engine reads the rule's record next, and the walk to the end of the
                // match takes a few more bytes: time enough to fetch it.
                const char* record = reinterpret_cast<const char*>(matcher.exchanges + rule);
                __builtin_prefetch(record);
                __builtin_prefetch(record + sizeof(RuleExchange) - 1);
                found = 1;
                match.rule = rule;
                match.end = at;
            }
        }
    }
    return found;
}
