#include "engine/exchange_engine.h"

#include <algorithm>
#include <cstdint>

#include "engine/engine_assert.h"
#include "engine/output_buffer.h"
#include "engine/rule_list.h"
#include "engine/rule_matcher.h"
#include "engine/usable_cores.h"

namespace {

// The matches taken from the matcher at a time by a scan of the target alone.
constexpr size_t foundPerScan = 256;

// The pieces of a long target end within this many bytes after their tuned length; a
// match's rule record is asked for this many matches ahead.
constexpr size_t pieceReach = 256;
constexpr size_t recordLookahead = 16;

// How far a block's exchange has come: the block up to `cursor` has been exchanged into the
// output.
struct BlockProgress {
    const RuleList& rules;
    OutputGrowth growth;
    const char* cursor;
    const char* end;
    ExchangeTally& tally;
};

// Writes out the `count` matches of `found`, which come next after the cursor, in order.
// Stops where it meets the corrupt rule or the heap refuses.
BlockFailure ExchangeFound(BlockProgress& progress, const FoundMatch* found, size_t count) {
    const RuleRecord* records = progress.rules.records.Data();
    for (size_t i = 0; i < count; ++i) {
        // The rule records are asked for some matches ahead, so that their reads overlap.
        if (i + recordLookahead < count) {
            __builtin_prefetch(&records[found[i + recordLookahead].rule]);
        }
        const RuleRecord& rule = records[found[i].rule];
        const char* matchStart = found[i].end - rule.searchLength;
        // The matches come in the target's order, none inside the one before.
        KESTROVA_ASSERT(matchStart >= progress.cursor && found[i].end <= progress.end);
        // Where no complete rule matches at the cursor, the corrupt rule is reached.
        if (progress.rules.corruptRule != 0 && matchStart > progress.cursor) {
            return BlockFailure::CorruptRule;
        }
        // The bytes up to the match are copied at once, then the replacement.
        const char* replacementEnd = nullptr;
        const char* replacement = ReplacementOf(progress.rules, rule, replacementEnd);
        if (!AppendOutput(progress.growth, progress.cursor, matchStart - progress.cursor,
                          progress.end, replacement, rule.replacementLength, replacementEnd)) {
            return BlockFailure::OutOfMemory;
        }
        ++progress.tally.exchanges;
        if (progress.tally.perRule != nullptr) ++progress.tally.perRule[found[i].rule];
        progress.cursor = found[i].end;
    }
    return BlockFailure::None;
}

// Cuts the target from `from` into the pieces of a round, each about pieceBytes long; returns
// whether all scanLanes pieces could be cut.
bool CutRound(const PreparedRules& rules, const char* from, const char* end, PieceRound& round) {
    const ptrdiff_t pieceBytes = rules.tuning.pieceBytes;
    for (int i = 0; i < scanLanes; ++i) {
        const char* pieceEnd =
            end - from > pieceBytes
                ? PieceEndAfter(rules.matcher, from + pieceBytes, end, pieceReach)
                : nullptr;
        if (pieceEnd == nullptr) return false;
        round.starts[i] = from;
        round.ends[i] = pieceEnd;
        from = pieceEnd;
    }
    return true;
}

// Where a scan of the target alone from `from` ends: at the first cut after a round's bytes,
// or at the block's end.
const char* SingleScanEnd(const PreparedRules& rules, const char* from, const char* end) {
    const ptrdiff_t roundBytes = scanLanes * rules.tuning.pieceBytes;
    const char* to = end - from > roundBytes ? PieceEndAfter(rules.matcher, from + roundBytes, end,
                                                             static_cast<size_t>(end - from))
                                             : nullptr;
    return to != nullptr ? to : end;
}

// Scans the target alone from `from`, in the start state, up to `to`, where a piece may end
// or the target ends, and writes out the matches; `prefilterKept` tells whether the scan kept
// its prefilter to the end.
BlockFailure ScanAndExchange(BlockProgress& progress, const RuleMatcher& matcher, FoundMatch* found,
                             const char* from, const char* to, bool& prefilterKept) {
    MatchScan scan = StartMatchScan(matcher, from);
    while (!scan.finished) {
        size_t count = ScanMatches(matcher, scan, to, found, foundPerScan);
        BlockFailure failure = ExchangeFound(progress, found, count);
        if (failure != BlockFailure::None) return failure;
    }
    prefilterKept = scan.prefilter.inUse;
    return BlockFailure::None;
}

// Scans the block from `from` and writes out its matches. A scan of the target alone tells
// whether the prefilter pays here: while it does, the block goes on a scan at a time, since
// it skips more than the lanes gain; once it does not, by rounds of pieces side by side,
// where the block can be cut into them, else a scan at a time.
BlockFailure ScanBlock(BlockProgress& progress, const PreparedRules& rules, ScanRoom& room,
                       const char* from) {
    // Without search lines there is nothing to find, and no table to scan with.
    if (rules.matcher.firstByteCount == 0) return BlockFailure::None;
    bool prefilterPays = true;
    PieceRound& round = room.round;
    while (from < progress.end) {
        BlockFailure failure = BlockFailure::None;
        if (!prefilterPays && CutRound(rules, from, progress.end, round)) {
            ScanPieces(rules.matcher, round.starts, round.ends, scanLanes, round.found,
                       round.foundCount);
            for (int i = 0; i < scanLanes && failure == BlockFailure::None; ++i) {
                failure = ExchangeFound(progress, round.found[i], round.foundCount[i]);
            }
            from = round.ends[scanLanes - 1];
        } else {
            const char* to = SingleScanEnd(rules, from, progress.end);
            failure = ScanAndExchange(progress, rules.matcher, room.found.Data(), from, to,
                                      prefilterPays);
            from = to;
        }
        if (failure != BlockFailure::None) return failure;
    }
    return BlockFailure::None;
}

// Ends the block: the bytes after the last match are copied, unless the corrupt rule is met
// there first.
BlockFailure FinishBlock(BlockProgress& progress) {
    if (progress.rules.corruptRule != 0 && progress.cursor < progress.end)
        return BlockFailure::CorruptRule;
    if (!AppendOutput(progress.growth, progress.cursor, progress.end - progress.cursor,
                      progress.end)) {
        return BlockFailure::OutOfMemory;
    }
    return BlockFailure::None;
}

}  // namespace

// The room for the scans of a block: the matches of a round's pieces, each with room for one
// a byte of the piece and one more, which also serve a scan of the target alone.
bool PrepareScanRoom(const PreparedRules& rules, ScanRoom& room) {
    const size_t foundPerPiece = static_cast<size_t>(rules.tuning.pieceBytes) + pieceReach + 1;
    const size_t foundNeeded = std::max(scanLanes * foundPerPiece, foundPerScan);
    if (room.found.Size() >= foundNeeded) return true;
    if (!room.found.Resize(foundNeeded)) return false;
    for (int i = 0; i < scanLanes; ++i) room.round.found[i] = room.found.Data() + i * foundPerPiece;
    return true;
}

bool PrepareRules(PreparedRules& rules, const RuleOptions& options, const char* mapperText,
                  const EngineTuning& tuning) {
    rules.tuning = tuning;
    rules.tuning.pieceBytes = std::max<ptrdiff_t>(tuning.pieceBytes, 1);
    rules.tuning.blockBytes = std::max<ptrdiff_t>(tuning.blockBytes, 1);
    const int cores = std::min(UsableCores(), blockThreadLimit);
    rules.tuning.threads = tuning.threads <= 0 ? cores : std::min(tuning.threads, cores);
    return ReadRuleList(rules.list, options, mapperText) &&
           BuildRuleMatcher(rules.matcher, rules.list, tuning.fullRowBytes, tuning.prefilter,
                            std::min(tuning.shuffles, ProcessorShuffles()));
}

BlockFailure ExchangeBlock(const PreparedRules& rules, ScanRoom& room, BlockOutput& output,
                           const char* cursor, const char* end, ExchangeTally& tally) {
    if (cursor >= end) return BlockFailure::None;
    if (!PrepareScanRoom(rules, room)) return BlockFailure::OutOfMemory;
    const ptrdiff_t blockLength = end - cursor;
    BlockProgress progress{
        rules.list,
        OutputGrowth{output.buffer, output.capacity,
                     blockLength + std::min(blockLength / 8, PTRDIFF_MAX - blockLength)},
        cursor, end, tally};
    BlockFailure failure = ScanBlock(progress, rules, room, cursor);
    return failure != BlockFailure::None ? failure : FinishBlock(progress);
}

const char* LastCutEnd(const PreparedRules& rules, const char* from, const char* end) {
    const ByteClass* classOf = rules.matcher.classOf;
    for (const char* at = end; at > from; --at) {
        if (classOf[static_cast<unsigned char>(at[-1])] == 0) return at;
    }
    return nullptr;
}
