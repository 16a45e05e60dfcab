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

// The matches taken at a time by the scan that whole words start after a refused match, until
// it finds the first scan's matches again: mostly after one or two.
constexpr size_t freshPerScan = 4;

// The pieces of a long target end within this many bytes after their tuned length; a
// match's rule record is asked for this many matches ahead.
constexpr size_t pieceReach = 256;
constexpr size_t recordLookahead = 16;

// How far a block's exchange has come: the block up to `cursor` has been exchanged into the
// output. Its steps are those that begin before `stopAt`; the bytes up to `end` decide them.
struct BlockProgress {
    const RuleList& rules;
    OutputGrowth growth;
    const char* cursor;
    const char* end;
    ExchangeTally& tally;
    // Where the bytes before the block may be read from, which whole words read the character
    // before a match from, and the options that a match is exchanged under.
    const char* start;
    bool wholeWords;
    bool preserveCase;
    // The question put to the run, if any, and where the block's result begins in the output.
    ExchangeProbe* probe;
    ptrdiff_t outputBase;
    const char* stopAt;
    // Where the matches that begin before `headEnd` are recorded, if anywhere.
    BlockSeams* seams;
    const char* headEnd;
};

// Records a match that begins in the block's head, or that the record is full.
void RecordHeadMatch(BlockProgress& progress, const char* matchStart, const FoundMatch& found) {
    BlockSeams& seams = *progress.seams;
    if (seams.headCount == headMatchLimit) {
        seams.headFull = true;
        return;
    }
    const OutputBuffer& output = progress.growth.output;
    seams.head[seams.headCount++] = {matchStart, found.end,
                                     output.end - output.start - progress.outputBase, found.rule};
}

// Answers the probe, unless answered, from the step just written: the bytes copied from the
// cursor up to `stepStart`, then `rule`'s replacement (none for the block's tail, noRule).
void AnswerProbe(BlockProgress& progress, const char* stepStart, uint32_t rule,
                 ptrdiff_t replacementLength) {
    ExchangeProbe& probe = *progress.probe;
    if (probe.inputAt >= 0) return;
    const OutputBuffer& output = progress.growth.output;
    const ptrdiff_t replacementEnd = output.end - output.start - progress.outputBase;
    const ptrdiff_t replacementStart = replacementEnd - replacementLength;
    const ptrdiff_t copiedStart = replacementStart - (stepStart - progress.cursor);
    if (probe.outputAt >= copiedStart && probe.outputAt < replacementStart) {
        probe.inputAt = progress.cursor - progress.start + (probe.outputAt - copiedStart);
    } else if (rule != noRule &&
               (probe.outputAt == replacementStart ||
                (probe.outputAt > replacementStart && probe.outputAt < replacementEnd))) {
        probe.rule = rule;
        probe.inputAt = stepStart - progress.start;
    }
}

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
        // A match from the block's end on is a step of the next block's.
        if (matchStart >= progress.stopAt) return BlockFailure::None;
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
        if (progress.probe != nullptr) {
            AnswerProbe(progress, matchStart, found[i].rule, rule.replacementLength);
        }
        if (matchStart < progress.headEnd) RecordHeadMatch(progress, matchStart, found[i]);
        ++progress.tally.exchanges;
        if (progress.tally.perRule != nullptr) ++progress.tally.perRule[found[i].rule];
        progress.cursor = found[i].end;
    }
    return BlockFailure::None;
}

// Whether a match that whole words allow may start at a position from `from` up to `to`: a
// search line may start there, by the pairs of bytes that begin one as the prefilter tells
// them (the byte before `end` has no pair), and either the character before it is no word
// character or the byte there is no ASCII letter, digit or `_`, with which every line starting
// there would start with a word character and be refused. So inside a word none may.
bool AllowedMatchMayStart(const RuleMatcher& matcher, const char* start, const char* from,
                          const char* to, const char* end) {
    for (const char* at = from; at < to; ++at) {
        const unsigned char byte = static_cast<unsigned char>(*at);
        const bool lineMayStart = at + 1 < end
                                      ? matcher.startPairs[static_cast<size_t>(byte) << 8 |
                                                           static_cast<unsigned char>(at[1])]
                                      : matcher.startsMatch[byte];
        if (lineMayStart &&
            (byte >= 0x80 || !MayStandInWord(byte) || !WordCharacterBefore(start, at))) {
            return true;
        }
    }
    return false;
}

// Where the match `found` starts.
const char* StartOf(const BlockProgress& progress, const FoundMatch& found) {
    return found.end - progress.rules.records[found.rule].searchLength;
}

// The match that whole words allow where they refuse `refused`, which starts at `matchStart`:
// the first later rule that they allow at the same position, or none (noRule). Another rule can
// be allowed only where one shares the path, and where the match was refused at its start,
// only one that differs there.
FoundMatch AllowedInstead(const BlockProgress& progress, const RuleMatcher& matcher,
                          const FoundMatch& refused, const char* matchStart) {
    const uint8_t edges = matcher.wordPaths.edges[refused.rule];
    const bool refusedAtStart =
        (edges & wordAtStart) != 0 && WordCharacterBefore(progress.start, matchStart);
    if ((edges & sharesPath) == 0 || (refusedAtStart && (edges & pathStartsOtherwise) == 0)) {
        return {nullptr, noRule};
    }
    return FirstWordMatch(matcher, refused.rule, refusedAtStart, progress.start, matchStart,
                          refused.end, progress.end);
}

// Writes out one match under whole words: as it is where its word edges allow it; else the
// match allowed instead, if any. `resumeAt` is then where a scan must begin again: past that
// match, or at the next byte, which the next exchange copies with the others (or where none
// follows, the block's end; where the mapper ends in a corrupt rule, either gap reaches it).
// Null where the match was allowed.
BlockFailure ExchangeOneInWords(BlockProgress& progress, const RuleMatcher& matcher,
                                const FoundMatch& found, const char*& resumeAt) {
    resumeAt = nullptr;
    const char* matchStart = StartOf(progress, found);
    if (!RefusedInWords(matcher.wordPaths, found.rule, progress.start, matchStart, found.end,
                        progress.end)) {
        return ExchangeFound(progress, &found, 1);
    }
    const FoundMatch allowed = AllowedInstead(progress, matcher, found, matchStart);
    resumeAt = allowed.rule != noRule ? allowed.end : matchStart + 1;
    return allowed.rule != noRule ? ExchangeFound(progress, &allowed, 1) : BlockFailure::None;
}

// Writes out, under whole words, the `count` matches of `found`, which a scan up to `to`
// found; the matches to write are gathered at the front of `found` as they are decided. A
// refused match gives way to the match allowed instead, if any; the matches after it stand
// unless an allowed match could start inside the refused one. Where one could, a fresh scan
// from where the refusal leaves off finds what the first scan could not see; as soon as it
// finds a match of `found` again, the two scans go on alike, and the rest of `found` stands.
// Where `found` runs out first, `fresh` is left to go on in place of the first scan, and
// `followFresh` is set.
BlockFailure ExchangeFoundInWords(BlockProgress& progress, const RuleMatcher& matcher,
                                  FoundMatch* found, size_t count, const char* to, MatchScan& fresh,
                                  bool& followFresh) {
    followFresh = false;
    size_t kept = 0;
    const RuleRecord* records = progress.rules.records.Data();
    for (size_t i = 0; i < count; ++i) {
        // The rule records are asked for some matches ahead, as ExchangeFound asks for them,
        // and what a refusal reads of the rule.
        if (i + recordLookahead < count) {
            const uint32_t ahead = found[i + recordLookahead].rule;
            __builtin_prefetch(&records[ahead]);
            __builtin_prefetch(&matcher.wordPaths.rivals[ahead]);
        }
        const FoundMatch match = found[i];
        const char* matchStart = StartOf(progress, match);
        if (!RefusedInWords(matcher.wordPaths, match.rule, progress.start, matchStart, match.end,
                            progress.end)) {
            found[kept++] = match;
            continue;
        }
        const FoundMatch allowed = AllowedInstead(progress, matcher, match, matchStart);
        if (allowed.rule != noRule) found[kept++] = allowed;
        const char* resumeAt = allowed.rule != noRule ? allowed.end : matchStart + 1;
        // Where no allowed match can start between the resume point and the refused match's
        // end, the first scan saw all there is to see.
        if (resumeAt <= match.end &&
            !AllowedMatchMayStart(matcher, progress.start, resumeAt, match.end, to)) {
            continue;
        }
        BlockFailure failure = ExchangeFound(progress, found, kept);
        if (failure != BlockFailure::None) return failure;
        kept = 0;
        size_t met = i + 1;
        fresh = StartMatchScan(matcher, resumeAt);
        bool metAgain = false;
        while (!metAgain) {
            FoundMatch next[freshPerScan];
            const size_t got = ScanMatches(matcher, fresh, to, next, freshPerScan);
            if (got == 0 && fresh.finished) {
                followFresh = true;
                return BlockFailure::None;
            }
            for (size_t k = 0; k < got; ++k) {
                const char* nextStart = StartOf(progress, next[k]);
                while (met < count && StartOf(progress, found[met]) < nextStart) ++met;
                if (met < count && found[met].end == next[k].end &&
                    found[met].rule == next[k].rule) {
                    metAgain = true;
                    break;
                }
                failure = ExchangeOneInWords(progress, matcher, next[k], resumeAt);
                if (failure != BlockFailure::None) return failure;
                // A refused match leaves the matches after it to a scan from the resume point.
                if (resumeAt != nullptr) {
                    fresh = StartMatchScan(matcher, resumeAt);
                    break;
                }
            }
            if (!metAgain && met == count) {
                followFresh = true;
                return BlockFailure::None;
            }
        }
        i = met - 1;
    }
    return ExchangeFound(progress, found, kept);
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

// Scans the target alone on from `scan` up to `to`, where a piece may end or the target
// ends, and writes out the matches; `prefilterKept` tells whether the scan kept its prefilter
// to the end.
BlockFailure ScanAndExchange(BlockProgress& progress, const RuleMatcher& matcher, FoundMatch* found,
                             MatchScan scan, const char* to, bool& prefilterKept) {
    while (!scan.finished && progress.cursor < progress.stopAt) {
        size_t count = ScanMatches(matcher, scan, to, found, foundPerScan);
        BlockFailure failure = BlockFailure::None;
        if (progress.wholeWords) {
            MatchScan fresh{};
            bool followFresh = false;
            failure = ExchangeFoundInWords(progress, matcher, found, count, to, fresh, followFresh);
            if (followFresh) scan = fresh;
        } else {
            failure = ExchangeFound(progress, found, count);
        }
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
    while (from < progress.end && progress.cursor < progress.stopAt) {
        BlockFailure failure = BlockFailure::None;
        if (!prefilterPays && CutRound(rules, from, progress.end, round)) {
            ScanPieces(rules.matcher, round.starts, round.ends, scanLanes, round.found,
                       round.foundCount);
            for (int i = 0; i < scanLanes && failure == BlockFailure::None; ++i) {
                if (!progress.wholeWords) {
                    failure = ExchangeFound(progress, round.found[i], round.foundCount[i]);
                    continue;
                }
                MatchScan fresh{};
                bool followFresh = false;
                failure =
                    ExchangeFoundInWords(progress, rules.matcher, round.found[i],
                                         round.foundCount[i], round.ends[i], fresh, followFresh);
                // The rest of a piece that a fresh scan goes on with is scanned alone, into
                // the piece's own matches, which are written out by then.
                bool kept = false;
                if (failure == BlockFailure::None && followFresh) {
                    failure = ScanAndExchange(progress, rules.matcher, round.found[i], fresh,
                                              round.ends[i], kept);
                }
            }
            from = round.ends[scanLanes - 1];
        } else {
            const char* to = SingleScanEnd(rules, from, progress.end);
            failure = ScanAndExchange(progress, rules.matcher, room.found.Data(),
                                      StartMatchScan(rules.matcher, from), to, prefilterPays);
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
    const ptrdiff_t copied = std::max<ptrdiff_t>(progress.stopAt - progress.cursor, 0);
    if (!AppendOutput(progress.growth, progress.cursor, copied, progress.end)) {
        return BlockFailure::OutOfMemory;
    }
    if (progress.probe != nullptr) {
        AnswerProbe(progress, progress.end, noRule, 0);
        if (progress.probe->inputAt < 0) progress.probe->inputAt = progress.end - progress.start;
    }
    progress.cursor += copied;
    return BlockFailure::None;
}

// Exchanges the steps that begin from `start` up to `end`, reading the bytes from `readFrom`
// up to `readTo`, into `output`. Where `seams` is given, tells there where the last step ends,
// and records the matches of the head where it wants them.
BlockFailure ExchangeSteps(const PreparedRules& rules, ScanRoom& room, BlockOutput& output,
                           const char* start, const char* end, const char* readFrom,
                           const char* readTo, BlockSeams* seams, ExchangeTally& tally,
                           ExchangeProbe* probe) {
    if (seams != nullptr) seams->lastStepEnd = std::max(start, end);
    if (start >= end) return BlockFailure::None;
    if (!PrepareScanRoom(rules, room)) return BlockFailure::OutOfMemory;
    const ptrdiff_t blockLength = end - start;
    BlockProgress progress{
        rules.list,
        OutputGrowth{output.buffer, output.capacity,
                     blockLength + std::min(blockLength / 8, PTRDIFF_MAX - blockLength)},
        start,
        readTo,
        tally,
        readFrom,
        rules.options.wholeWords,
        rules.options.preserveCase,
        probe,
        output.buffer.end - output.buffer.start,
        end,
        seams,
        seams != nullptr && seams->headWanted ? start + std::min(rules.longestSearch, blockLength)
                                              : start};
    BlockFailure failure = ScanBlock(progress, rules, room, start);
    if (failure == BlockFailure::None) failure = FinishBlock(progress);
    if (seams != nullptr) seams->lastStepEnd = progress.cursor;
    return failure;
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
    if (!ReadRuleList(rules.list, options, mapperText)) return false;
    rules.longestSearch = 0;
    for (ptrdiff_t i = 0; i < rules.list.count; ++i) {
        rules.longestSearch = std::max(rules.longestSearch, rules.list.searches[i].length);
    }
    return BuildRuleMatcher(rules.matcher, rules.list, tuning.fullRowBytes, tuning.prefilter,
                            std::min(tuning.shuffles, ProcessorShuffles()), options);
}

BlockFailure ExchangeBlock(const PreparedRules& rules, ScanRoom& room, BlockOutput& output,
                           const char* cursor, const char* end, ExchangeTally& tally,
                           ExchangeProbe* probe) {
    if (probe != nullptr) {
        probe->rule = noRule;
        probe->inputAt = cursor >= end ? 0 : -1;
    }
    return ExchangeSteps(rules, room, output, cursor, end, cursor, end, nullptr, tally, probe);
}

BlockFailure ExchangeOpenBlock(const PreparedRules& rules, ScanRoom& room, BlockOutput& output,
                               const char* start, const char* end, BlockSeams& seams,
                               ExchangeTally& tally) {
    KESTROVA_ASSERT(rules.list.corruptRule == 0 && seams.readFrom <= start && seams.readTo >= end);
    seams.headCount = 0;
    seams.headFull = false;
    return ExchangeSteps(rules, room, output, start, end, seams.readFrom, seams.readTo, &seams,
                         tally, nullptr);
}

const char* LastCutEnd(const PreparedRules& rules, const char* from, const char* end) {
    const ByteClass* classOf = rules.matcher.classOf;
    for (const char* at = end; at > from; --at) {
        if (classOf[static_cast<unsigned char>(at[-1])] == 0) return at;
    }
    return nullptr;
}

const char* LastCutEndOfBoth(const PreparedRules& rules, const PreparedRules& wayBack,
                             const char* from, const char* end) {
    const ByteClass* classOf = rules.matcher.classOf;
    const ByteClass* backClassOf = wayBack.matcher.classOf;
    for (const char* at = end; at > from; --at) {
        const unsigned char byte = static_cast<unsigned char>(at[-1]);
        if (classOf[byte] == 0 && backClassOf[byte] == 0) return at;
    }
    return nullptr;
}
