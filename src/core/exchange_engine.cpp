#include "exchange_engine.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <exception>
#include <thread>

#include "buffer_sizes.h"
#include "engine_assert.h"
#include "error_box.h"
#include "heap.h"
#include "platform.h"
#include "rule_list.h"
#include "rule_matcher.h"
#include "string_table.h"

int exchangeCount = 0;

namespace {

// The matches taken from the matcher at a time by a scan of the target alone.
constexpr size_t foundPerScan = 256;

// The pieces of a long target end within this many bytes after their tuned length; a
// match's rule record is asked for this many matches ahead.
constexpr size_t pieceReach = 256;
constexpr size_t recordLookahead = 16;

// Where the target can be cut into pieces, up to this many rounds of pieces a thread are
// scanned at a time; the matches are written out in order after.
constexpr int roundsPerThread = 16;

// Short appends are copied as one word of this many bytes, the rest of which falls into room
// that the output keeps spare behind its end.
constexpr ptrdiff_t wordBytes = 16;

// The output grows geometrically, so that appending is amortised constant time; its first
// block is about the target's size, which is the output's size when the rules keep lengths.
struct OutputGrowth {
    OutputBuffer& output;
    ptrdiff_t& capacity;
    ptrdiff_t firstCapacity;
};

// Makes room for `length` more bytes and a word; 0 when the heap refuses, with the output as
// it was.
int GrowOutput(OutputGrowth& growth, ptrdiff_t written, ptrdiff_t length) {
    if (length > PTRDIFF_MAX - wordBytes - written) return 0;
    ptrdiff_t needed = written + length + wordBytes;
    ptrdiff_t capacity = growth.capacity;
    ptrdiff_t grown = capacity == 0 ? growth.firstCapacity
                                    : capacity + std::min(capacity / 2, PTRDIFF_MAX - capacity);
    capacity = std::max(needed, grown);
    void* block = ResizeHeapBlock(growth.output.start, static_cast<size_t>(capacity));
    if (block == nullptr) return 0;
    growth.output.start = static_cast<char*>(block);
    growth.output.end = growth.output.start + written;
    growth.capacity = capacity;
    return 1;
}

// Copies the `length` bytes at `bytes` to `to`, where room for a word more is kept; all bytes
// before `readableEnd` may be read. Most copies are a few bytes, for which a call to memcpy
// costs more than the copy, so they go as one word when the bytes behind them may be read.
inline void CopyBytes(char* to, const char* bytes, ptrdiff_t length, const char* readableEnd) {
    if (length <= wordBytes && readableEnd - bytes >= wordBytes) {
        std::memcpy(to, bytes, wordBytes);
    } else if (length > 0) {
        std::memcpy(to, bytes, static_cast<size_t>(length));
    }
}

// Appends the `length` bytes at `bytes`, which may be none, and then the `moreLength` bytes
// at `more`, each readable up to its readable end. Returns 0 when the heap refuses, with the
// output as it was.
inline int AppendOutput(OutputGrowth& growth, const char* bytes, ptrdiff_t length,
                        const char* readableEnd, const char* more = nullptr,
                        ptrdiff_t moreLength = 0, const char* moreReadableEnd = nullptr) {
    ptrdiff_t written = growth.output.end - growth.output.start;
    if (moreLength > PTRDIFF_MAX - wordBytes - length) return 0;
    ptrdiff_t total = length + moreLength;
    // A word of room for each copy: the second one needs its word behind the first.
    if (total > growth.capacity - 2 * wordBytes - written &&
        !GrowOutput(growth, written, total + wordBytes)) {
        return 0;
    }
    CopyBytes(growth.output.end, bytes, length, readableEnd);
    growth.output.end += length;
    CopyBytes(growth.output.end, more, moreLength, moreReadableEnd);
    growth.output.end += moreLength;
    return 1;
}

// The run so far: the target up to `cursor` has been exchanged into the output.
struct Run {
    const RuleList& rules;
    OutputGrowth growth;
    const char* cursor;
    const char* end;
    ExchangeTally& tally;
};

// Writes out the `count` matches of `found`, which come next after the cursor, in order.
// Returns 0 when it meets the corrupt rule or the heap refuses, which it reports.
int ExchangeFound(Run& run, const FoundMatch* found, size_t count) {
    const RuleExchange* exchanges = run.rules.exchanges.Data();
    for (size_t i = 0; i < count; ++i) {
        // The rule records are asked for some matches ahead, so that their reads overlap.
        if (i + recordLookahead < count) {
            __builtin_prefetch(&exchanges[found[i + recordLookahead].rule]);
        }
        const RuleExchange& rule = exchanges[found[i].rule];
        const char* matchStart = found[i].end - rule.searchLength;
        // The matches come in the target's order, none inside the one before.
        KESTROVA_ASSERT(matchStart >= run.cursor && found[i].end <= run.end);
        // Where no complete rule matches at the cursor, the corrupt rule is reached.
        if (run.rules.corruptRule != 0 && matchStart > run.cursor) {
            ReportCorruptMapper(run.rules.corruptRule);
            return 0;
        }
        // The bytes up to the match are copied at once, then the replacement.
        const char* replacementEnd = nullptr;
        const char* replacement = ReplacementOf(run.rules, rule, replacementEnd);
        if (!AppendOutput(run.growth, run.cursor, matchStart - run.cursor, run.end, replacement,
                          rule.replacementLength, replacementEnd)) {
            ShowErrorBox(IDS_ERROR_CAPTION, IDS_OUT_OF_MEMORY);
            return 0;
        }
        ++run.tally.exchanges;
        if (run.tally.perRule != nullptr) ++run.tally.perRule[found[i].rule];
        run.cursor = found[i].end;
    }
    return 1;
}

// What the scans of a block share: the matcher, its tuning, and the room for the rounds
// and for the matches of a scan of the target alone.
struct BlockScan {
    const RuleMatcher& matcher;
    const EngineTuning& tuning;
    PieceRound* rounds;
    int roundsFitting;
    FoundMatch* found;
};

// Cuts the target from `from` into the pieces of a round, each about pieceBytes long; returns
// how many, fewer than scanLanes where the pieces cannot end.
int CutPieces(const BlockScan& block, const char* from, const char* end, PieceRound& round) {
    const ptrdiff_t pieceBytes = block.tuning.pieceBytes;
    int count = 0;
    for (; count < scanLanes && end - from > pieceBytes; ++count) {
        const char* pieceEnd = PieceEndAfter(block.matcher, from + pieceBytes, end, pieceReach);
        if (pieceEnd == nullptr) break;
        round.starts[count] = from;
        round.ends[count] = pieceEnd;
        from = pieceEnd;
    }
    return count;
}

// How the pieces of a round are scanned: side by side by the automaton alone, or one after
// the other, each by a scan with a prefilter of its own. Undecided until a scan of the block
// has told whether the prefilter pays in it.
enum class PieceScan { Undecided, SideBySide, Prefiltered };

// Cuts the target from `from` into as many rounds of pieces as there is room for and moves
// `from` past them; returns how many rounds.
int CutRounds(const BlockScan& block, const char*& from, const char* end) {
    int count = 0;
    for (; count < block.roundsFitting &&
           CutPieces(block, from, end, block.rounds[count]) == scanLanes;
         ++count) {
        from = block.rounds[count].ends[scanLanes - 1];
    }
    return count;
}

// Scans one piece from the start state with a prefilter of its own, and leaves the scan's
// record of it in `prefilter`. The matches go to `found`, which has room for one a byte of
// the piece and one more, so that the scan finishes at one go: it asks for room before it
// sees that it has finished.
size_t ScanPieceWithPrefilter(const RuleMatcher& matcher, const char* start, const char* end,
                              FoundMatch* found, PrefilterState& prefilter) {
    MatchScan scan = StartMatchScan(matcher, start);
    const size_t count =
        ScanMatches(matcher, scan, end, found, static_cast<size_t>(end - start) + 1);
    KESTROVA_ASSERT(scan.finished);
    prefilter = scan.prefilter;
    return count;
}

void ScanRound(const RuleMatcher& matcher, PieceRound& round, PieceScan piecesBy) {
    if (piecesBy == PieceScan::SideBySide) {
        ScanPieces(matcher, round.starts, round.ends, scanLanes, round.found, round.foundCount);
        return;
    }
    for (int i = 0; i < scanLanes; ++i) {
        round.foundCount[i] = ScanPieceWithPrefilter(matcher, round.starts[i], round.ends[i],
                                                     round.found[i], round.prefilter[i]);
    }
}

// Scans the first `count` rounds, spread over threads where the system gives them, each with
// a share of at least the tuned rounds a thread; a share whose thread cannot be started is
// scanned here. The rounds are independent, and each thread only reads the matcher and
// writes its own rounds.
void ScanRounds(const BlockScan& block, int count, PieceScan piecesBy) {
    const int least = block.tuning.leastRoundsPerThread;
    const int shares = (count + least - 1) / least;
    int threads = std::min(block.tuning.threads, shares);
    // The cores are asked for only where there are threads to start, since the system reads
    // them from a file each time: a stream of short blocks would pay for that at every block.
    if (threads > 1) {
        unsigned cores = std::thread::hardware_concurrency();
        threads = std::min(threads, cores > 0 ? static_cast<int>(cores) : 1);
    }
    auto scanShare = [&block, count, threads, piecesBy](int share) {
        for (int i = share; i < count; i += threads) {
            ScanRound(block.matcher, block.rounds[i], piecesBy);
        }
    };
    std::thread helpers[scanThreadLimit];
    bool started[scanThreadLimit] = {};
    for (int share = 1; share < threads; ++share) {
        try {
            helpers[share] = std::thread(scanShare, share);
            started[share] = true;
        } catch (const std::exception&) {
        }
    }
    scanShare(0);
    for (int share = 1; share < threads; ++share) {
        if (started[share]) {
            helpers[share].join();
        } else {
            scanShare(share);
        }
    }
}

// Whether the prefilter paid in the pieces of the first `count` rounds: none of their scans
// gave it up, and their calls since each was last checked, taken together, skipped enough. A
// piece alone is mostly too short to be checked.
bool PrefilterPaidIn(const PieceRound* rounds, int count) {
    PrefilterState together{true, 0, 0, noStartGroupsBlock};
    for (int r = 0; r < count; ++r) {
        for (const PrefilterState& piece : rounds[r].prefilter) {
            together.inUse = together.inUse && piece.inUse;
            together.calls += piece.calls;
            together.skipped += piece.skipped;
        }
    }
    return PrefilterPays(together);
}

// Writes out the matches of the first `count` rounds, in order. Returns 0 on a failure, which
// it reports.
int ExchangeRounds(Run& run, const PieceRound* rounds, int count) {
    for (int r = 0; r < count; ++r) {
        for (int i = 0; i < scanLanes; ++i) {
            if (!ExchangeFound(run, rounds[r].found[i], rounds[r].foundCount[i])) return 0;
        }
    }
    return 1;
}

// Where a scan of the target alone from `from` ends: at the first cut after a round's bytes,
// or at the block's end.
const char* SingleScanEnd(const BlockScan& block, const char* from, const char* end) {
    const ptrdiff_t roundBytes = scanLanes * block.tuning.pieceBytes;
    const char* to = end - from > roundBytes ? PieceEndAfter(block.matcher, from + roundBytes, end,
                                                             static_cast<size_t>(end - from))
                                             : nullptr;
    return to != nullptr ? to : end;
}

// Scans the target alone from `from`, in the start state, up to `to`, where a piece may end
// or the target ends, and writes out the matches; `prefilterKept` tells whether the scan kept
// its prefilter to the end. Returns 0 on a failure, which it reports.
int ScanAndExchange(Run& run, const BlockScan& block, const char* from, const char* to,
                    bool& prefilterKept) {
    MatchScan scan = StartMatchScan(block.matcher, from);
    while (!scan.finished) {
        size_t count = ScanMatches(block.matcher, scan, to, block.found, foundPerScan);
        if (!ExchangeFound(run, block.found, count)) return 0;
    }
    prefilterKept = scan.prefilter.inUse;
    return 1;
}

// Scans the block from `from` and writes out its matches: in rounds of pieces where it can
// be cut into them, else a scan at a time. A scan at a time tells whether the prefilter pays
// here: if it does, the rounds after it scan each piece with a prefilter of its own, which
// skips more than the lanes gain; else side by side without one. Once the prefilter no longer
// pays in the rounds, the next ones go side by side. Returns 0 on a failure, which it
// reports.
int ScanBlock(Run& run, const BlockScan& block, const char* from) {
    // Without search lines there is nothing to find, and no table to scan with.
    if (block.matcher.firstByteCount == 0) return 1;
    PieceScan piecesBy = PieceScan::Undecided;
    while (from < run.end) {
        int count = piecesBy == PieceScan::Undecided ? 0 : CutRounds(block, from, run.end);
        if (count > 0) {
            ScanRounds(block, count, piecesBy);
            if (piecesBy == PieceScan::Prefiltered && !PrefilterPaidIn(block.rounds, count)) {
                piecesBy = PieceScan::SideBySide;
            }
            if (!ExchangeRounds(run, block.rounds, count)) return 0;
        } else {
            const char* to = SingleScanEnd(block, from, run.end);
            bool prefilterKept = false;
            if (!ScanAndExchange(run, block, from, to, prefilterKept)) return 0;
            piecesBy = prefilterKept ? PieceScan::Prefiltered : PieceScan::SideBySide;
            from = to;
        }
    }
    return 1;
}

// Ends the block: the bytes after the last match are copied, unless the corrupt rule is met
// there first. Returns 0 on a failure, which it reports.
int FinishBlock(Run& run) {
    if (run.rules.corruptRule != 0 && run.cursor < run.end) {
        ReportCorruptMapper(run.rules.corruptRule);
        return 0;
    }
    if (!AppendOutput(run.growth, run.cursor, run.end - run.cursor, run.end)) {
        ShowErrorBox(IDS_ERROR_CAPTION, IDS_OUT_OF_MEMORY);
        return 0;
    }
    return 1;
}

// Makes room for the scans of a block of `blockLength` bytes in `rules`: where the block is
// long enough to be cut into rounds of pieces, the rounds, and the matches of each piece with
// room for one a byte of it and one more; else the matches of a scan of the target alone.
// Returns 0 when the heap refuses.
int MakeScanRoom(PreparedRules& rules, ptrdiff_t blockLength, int& roundsFitting) {
    const EngineTuning& tuning = rules.tuning;
    const size_t foundPerPiece = static_cast<size_t>(tuning.pieceBytes) + pieceReach + 1;
    const size_t foundPerRound = scanLanes * foundPerPiece;
    const ptrdiff_t roundBytes = scanLanes * tuning.pieceBytes;
    roundsFitting = blockLength > roundBytes
                        ? static_cast<int>(std::min<ptrdiff_t>(roundsPerThread * tuning.threads,
                                                               blockLength / roundBytes))
                        : 0;
    const size_t foundNeeded = std::max(roundsFitting * foundPerRound, foundPerScan);
    const size_t roundsNeeded = static_cast<size_t>(roundsFitting);
    if ((rules.found.Size() < foundNeeded && !rules.found.Resize(foundNeeded)) ||
        (rules.rounds.Size() < roundsNeeded && !rules.rounds.Resize(roundsNeeded))) {
        return 0;
    }
    for (int r = 0; r < roundsFitting; ++r) {
        for (int i = 0; i < scanLanes; ++i) {
            rules.rounds[r].found[i] = rules.found.Data() + r * foundPerRound + i * foundPerPiece;
        }
    }
    return 1;
}

}  // namespace

void ReportCorruptMapper(int rule) {
    char format[textLimit];
    char text[composeBufferSize];
    LoadText(IDS_MAPPER_CORRUPT, format, textLimit);
    std::snprintf(text, sizeof text, format, rule);
    ShowErrorBoxText(IDS_ERROR_CAPTION, IDS_MAPPER_CORRUPT, text);
}

int PrepareRules(PreparedRules& rules, int direction, const char* mapperText,
                 const EngineTuning& tuning) {
    rules.tuning = tuning;
    rules.tuning.pieceBytes = std::max<ptrdiff_t>(tuning.pieceBytes, 1);
    rules.tuning.threads = std::clamp(tuning.threads, 1, scanThreadLimit);
    rules.tuning.leastRoundsPerThread = std::max(tuning.leastRoundsPerThread, 1);
    if (ReadRuleList(rules.list, direction, mapperText) &&
        BuildRuleMatcher(rules.matcher, rules.list, tuning.fullRowBytes, tuning.prefilter)) {
        return 1;
    }
    ShowErrorBox(IDS_ERROR_CAPTION, IDS_OUT_OF_MEMORY);
    return 0;
}

int ExchangeBlock(PreparedRules& rules, BlockOutput& output, const char* cursor, const char* end,
                  ExchangeTally& tally) {
    if (cursor >= end) return 1;
    const ptrdiff_t blockLength = end - cursor;
    int roundsFitting = 0;
    if (!MakeScanRoom(rules, blockLength, roundsFitting)) {
        ShowErrorBox(IDS_ERROR_CAPTION, IDS_OUT_OF_MEMORY);
        return 0;
    }
    Run run{rules.list,
            OutputGrowth{output.buffer, output.capacity,
                         blockLength + std::min(blockLength / 8, PTRDIFF_MAX - blockLength)},
            cursor, end, tally};
    const BlockScan block{rules.matcher, rules.tuning, rules.rounds.Data(), roundsFitting,
                          rules.found.Data()};
    return ScanBlock(run, block, cursor) && FinishBlock(run);
}

const char* LastCutEnd(const PreparedRules& rules, const char* from, const char* end) {
    const unsigned char* classOf = rules.matcher.classOf;
    for (const char* at = end; at > from; --at) {
        if (classOf[static_cast<unsigned char>(at[-1])] == 0) return at;
    }
    return nullptr;
}

int TunedExchangeEngine(const EngineTuning& tuning, int direction, OutputBuffer& output,
                        const char* cursor, const char* end, const char* mapperText) {
    char status[textLimit];
    LoadText(IDS_TRANSFORMING, status, textLimit);
    SetStatusText(status);

    output.start = nullptr;
    output.end = nullptr;
    exchangeCount = 0;
    if (cursor >= end) return 1;

    PreparedRules rules;
    if (!PrepareRules(rules, direction, mapperText, tuning)) return 0;
    BlockOutput blockOutput{output, 0};
    ExchangeTally tally{0, nullptr};
    int result = ExchangeBlock(rules, blockOutput, cursor, end, tally);
    output = blockOutput.buffer;
    // A count past the largest int stays there rather than wrapping round.
    exchangeCount = static_cast<int>(std::min<int64_t>(tally.exchanges, INT_MAX));
    return result;
}

int ExchangeEngine(int direction, OutputBuffer& output, const char* cursor, const char* end,
                   const char* mapperText) {
    return TunedExchangeEngine(defaultTuning, direction, output, cursor, end, mapperText);
}
