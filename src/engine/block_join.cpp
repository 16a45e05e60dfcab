#include "engine/block_join.h"

#include <algorithm>

namespace {

// Where the guessed exchange's result stands at `at`, where one of its steps begins: the bytes
// between the recorded matches were copied one for one. -1 where a match of it runs over `at`,
// or where `at` lies past the matches that the head could record.
ptrdiff_t ResultAtStep(const BlockSeams& seams, const char* start, const char* at) {
    const char* after = start;
    ptrdiff_t resultAfter = 0;
    for (int i = 0; i < seams.headCount; ++i) {
        const HeadMatch& match = seams.head[i];
        if (at <= match.start) return resultAfter + (at - after);
        if (at < match.end) return -1;
        after = match.end;
        resultAfter = match.outputEnd;
    }
    if (seams.headFull && at > after) return -1;
    return resultAfter + (at - after);
}

void ClearTally(const PreparedRules& rules, ExchangeTally& tally) {
    tally.exchanges = 0;
    if (tally.perRule != nullptr) std::fill(tally.perRule, tally.perRule + rules.list.count, 0);
}

}  // namespace

BlockFailure JoinGuessedBlock(const PreparedRules& rules, ScanRoom& room, BlockOutput& output,
                              const char* start, const char* end, BlockSeams& seams,
                              ptrdiff_t firstStep, ExchangeTally& tally, ptrdiff_t& resultFrom) {
    resultFrom = 0;
    if (firstStep >= end - start) {
        output.buffer.end = output.buffer.start;
        ClearTally(rules, tally);
        seams.lastStepEnd = start + firstStep;
        return BlockFailure::None;
    }
    const char* firstStepAt = start + firstStep;
    const ptrdiff_t joinedAt = ResultAtStep(seams, start, firstStepAt);
    if (joinedAt >= 0) {
        // The guess's steps before the join are the block before's.
        for (int i = 0; i < seams.headCount && seams.head[i].end <= firstStepAt; ++i) {
            --tally.exchanges;
            if (tally.perRule != nullptr) --tally.perRule[seams.head[i].rule];
        }
        resultFrom = joinedAt;
        return BlockFailure::None;
    }
    output.buffer.end = output.buffer.start;
    ClearTally(rules, tally);
    seams.headWanted = false;
    return ExchangeOpenBlock(rules, room, output, firstStepAt, end, seams, tally);
}
