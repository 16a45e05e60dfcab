#include "engine/exchange_engine.h"

#include <algorithm>
#include <cstdint>

#include "engine/engine_assert.h"
#include "engine/letter_case.h"
#include "engine/output_buffer.h"
#include "engine/rule_list.h"
#include "engine/rule_matcher.h"
#include "engine/usable_cores.h"
#include "engine/word_matches.h"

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
    // Where the block starts, which whole words read the character before a match from, and
    // the options that a match is exchanged under.
    const char* start;
    bool wholeWords;
    bool preserveCase;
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
        if (progress.preserveCase) {
            GiveCaseOfMatch(matchStart, rule.searchLength,
                            progress.growth.output.end - rule.replacementLength,
                            rule.replacementLength);
        }
        ++progress.tally.exchanges;
        if (progress.tally.perRule != nullptr) ++progress.tally.perRule[found[i].rule];
        progress.cursor = found[i].end;
    }
    return BlockFailure::None;
}

// Writes out, under whole words, the `count` matches of `found` up to the first that the word
// edges refuse; there it writes out the first rule that they allow at the same position, if
// any. `resumeAt` is then where the scan must begin again: past that rule's match, or at the
// next byte, which the next exchange copies with the others. Null where none was refused.
BlockFailure ExchangeFoundInWords(BlockProgress& progress, const RuleMatcher& matcher,
                                  const FoundMatch* found, size_t count, const char*& resumeAt) {
    resumeAt = nullptr;
    const RuleRecord* records = progress.rules.records.Data();
    for (size_t i = 0; i < count; ++i) {
        const char* matchStart = found[i].end - records[found[i].rule].searchLength;
        if (!RefusedInWords(matcher.wordPaths, found[i].rule, progress.start, matchStart,
                            found[i].end, progress.end)) {
            continue;
        }
        BlockFailure failure = ExchangeFound(progress, found, i);
        if (failure != BlockFailure::None) return failure;
        const FoundMatch allowed =
            FirstWordMatch(matcher, progress.start, matchStart, progress.end);
        if (allowed.rule != noRule) {
            resumeAt = allowed.end;
            return ExchangeFound(progress, &allowed, 1);
        }
        // No complete rule matches here, so the corrupt rule is reached.
        if (progress.rules.corruptRule != 0) return BlockFailure::CorruptRule;
        resumeAt = matchStart + 1;
        return BlockFailure::None;
    }
    return ExchangeFound(progress, found, count);
}

// Writes out the `count` matches of `found`, under the options of the block. A scan that gets
// back a place to resume at begins again there.
BlockFailure ExchangeScanned(BlockProgress& progress, const RuleMatcher& matcher,
                             const FoundMatch* found, size_t count, const char*& resumeAt) {
    resumeAt = nullptr;
    return progress.wholeWords ? ExchangeFoundInWords(progress, matcher, found, count, resumeAt)
                               : ExchangeFound(progress, found, count);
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
        const char* resumeAt = nullptr;
        BlockFailure failure = ExchangeScanned(progress, matcher, found, count, resumeAt);
        if (failure != BlockFailure::None) return failure;
        if (resumeAt != nullptr) scan = StartMatchScan(matcher, resumeAt);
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
                const char* resumeAt = nullptr;
                failure = ExchangeScanned(progress, rules.matcher, round.found[i],
                                          round.foundCount[i], resumeAt);
                // The rest of a piece whose scan must begin again is scanned alone, into the
                // piece's own matches, which are written out by then.
                bool kept = false;
                if (failure == BlockFailure::None && resumeAt != nullptr) {
                    failure = ScanAndExchange(progress, rules.matcher, round.found[i], resumeAt,
                                              round.ends[i], kept);
                }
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
    rules.options = options;
    rules.tuning = tuning;
    rules.tuning.pieceBytes = std::max<ptrdiff_t>(tuning.pieceBytes, 1);
    rules.tuning.blockBytes = std::max<ptrdiff_t>(tuning.blockBytes, 1);
    const int cores = std::min(UsableCores(), blockThreadLimit);
    rules.tuning.threads = tuning.threads <= 0 ? cores : std::min(tuning.threads, cores);
    return ReadRuleList(rules.list, options.direction, mapperText) &&
           BuildRuleMatcher(rules.matcher, rules.list, tuning.fullRowBytes, tuning.prefilter,
                            std::min(tuning.shuffles, ProcessorShuffles()), options);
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
        cursor,
        end,
        tally,
        cursor,
        rules.options.wholeWords,
        rules.options.preserveCase};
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
