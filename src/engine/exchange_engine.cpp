#include "engine/exchange_engine.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "common/buffer_sizes.h"
#include "common/error_box.h"
#include "common/heap.h"
#include "common/platform.h"
#include "common/string_table.h"
#include "engine/block_pipeline.h"
#include "engine/engine_assert.h"
#include "engine/rule_list.h"
#include "engine/rule_matcher.h"
#include "engine/usable_cores.h"

int exchangeCount = 0;

namespace {

// The matches taken from the matcher at a time by a scan of the target alone.
constexpr size_t foundPerScan = 256;

// The pieces of a long target end within this many bytes after their tuned length; a
// match's rule record is asked for this many matches ahead.
constexpr size_t pieceReach = 256;
constexpr size_t recordLookahead = 16;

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
// Stops where it meets the corrupt rule or the heap refuses.
BlockFailure ExchangeFound(Run& run, const FoundMatch* found, size_t count) {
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
            return BlockFailure::CorruptRule;
        }
        // The bytes up to the match are copied at once, then the replacement.
        const char* replacementEnd = nullptr;
        const char* replacement = ReplacementOf(run.rules, rule, replacementEnd);
        if (!AppendOutput(run.growth, run.cursor, matchStart - run.cursor, run.end, replacement,
                          rule.replacementLength, replacementEnd)) {
            return BlockFailure::OutOfMemory;
        }
        ++run.tally.exchanges;
        if (run.tally.perRule != nullptr) ++run.tally.perRule[found[i].rule];
        run.cursor = found[i].end;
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
BlockFailure ScanAndExchange(Run& run, const RuleMatcher& matcher, FoundMatch* found,
                             const char* from, const char* to, bool& prefilterKept) {
    MatchScan scan = StartMatchScan(matcher, from);
    while (!scan.finished) {
        size_t count = ScanMatches(matcher, scan, to, found, foundPerScan);
        BlockFailure failure = ExchangeFound(run, found, count);
        if (failure != BlockFailure::None) return failure;
    }
    prefilterKept = scan.prefilter.inUse;
    return BlockFailure::None;
}

// Scans the block from `from` and writes out its matches. A scan of the target alone tells
// whether the prefilter pays here: while it does, the block goes on a scan at a time, since
// it skips more than the lanes gain; once it does not, by rounds of pieces side by side,
// where the block can be cut into them, else a scan at a time.
BlockFailure ScanBlock(Run& run, const PreparedRules& rules, ScanRoom& room, const char* from) {
    // Without search lines there is nothing to find, and no table to scan with.
    if (rules.matcher.firstByteCount == 0) return BlockFailure::None;
    bool prefilterPays = true;
    PieceRound& round = room.round;
    while (from < run.end) {
        BlockFailure failure = BlockFailure::None;
        if (!prefilterPays && CutRound(rules, from, run.end, round)) {
            ScanPieces(rules.matcher, round.starts, round.ends, scanLanes, round.found,
                       round.foundCount);
            for (int i = 0; i < scanLanes && failure == BlockFailure::None; ++i) {
                failure = ExchangeFound(run, round.found[i], round.foundCount[i]);
            }
            from = round.ends[scanLanes - 1];
        } else {
            const char* to = SingleScanEnd(rules, from, run.end);
            failure =
                ScanAndExchange(run, rules.matcher, room.found.Data(), from, to, prefilterPays);
            from = to;
        }
        if (failure != BlockFailure::None) return failure;
    }
    return BlockFailure::None;
}

// Ends the block: the bytes after the last match are copied, unless the corrupt rule is met
// there first.
BlockFailure FinishBlock(Run& run) {
    if (run.rules.corruptRule != 0 && run.cursor < run.end) return BlockFailure::CorruptRule;
    if (!AppendOutput(run.growth, run.cursor, run.end - run.cursor, run.end)) {
        return BlockFailure::OutOfMemory;
    }
    return BlockFailure::None;
}

}  // namespace

// The room for the scans of a block: the matches of a round's pieces, each with room for one
// a byte of the piece and one more, which also serve a scan of the target alone.
int PrepareScanRoom(const PreparedRules& rules, ScanRoom& room) {
    const size_t foundPerPiece = static_cast<size_t>(rules.tuning.pieceBytes) + pieceReach + 1;
    const size_t foundNeeded = std::max(scanLanes * foundPerPiece, foundPerScan);
    if (room.found.Size() >= foundNeeded) return 1;
    if (!room.found.Resize(foundNeeded)) return 0;
    for (int i = 0; i < scanLanes; ++i) room.round.found[i] = room.found.Data() + i * foundPerPiece;
    return 1;
}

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
    rules.tuning.blockBytes = std::max<ptrdiff_t>(tuning.blockBytes, 1);
    const int cores = std::min(UsableCores(), blockThreadLimit);
    rules.tuning.threads = tuning.threads <= 0 ? cores : std::min(tuning.threads, cores);
    if (ReadRuleList(rules.list, direction, mapperText) &&
        BuildRuleMatcher(rules.matcher, rules.list, tuning.fullRowBytes, tuning.prefilter,
                         std::min(tuning.shuffles, ProcessorShuffles()))) {
        return 1;
    }
    ShowErrorBox(IDS_ERROR_CAPTION, IDS_OUT_OF_MEMORY);
    return 0;
}

BlockFailure ExchangeBlockQuietly(const PreparedRules& rules, ScanRoom& room, BlockOutput& output,
                                  const char* cursor, const char* end, ExchangeTally& tally) {
    if (cursor >= end) return BlockFailure::None;
    if (!PrepareScanRoom(rules, room)) return BlockFailure::OutOfMemory;
    const ptrdiff_t blockLength = end - cursor;
    Run run{rules.list,
            OutputGrowth{output.buffer, output.capacity,
                         blockLength + std::min(blockLength / 8, PTRDIFF_MAX - blockLength)},
            cursor, end, tally};
    BlockFailure failure = ScanBlock(run, rules, room, cursor);
    return failure != BlockFailure::None ? failure : FinishBlock(run);
}

void ReportBlockFailure(const PreparedRules& rules, BlockFailure failure) {
    if (failure == BlockFailure::CorruptRule) {
        ReportCorruptMapper(rules.list.corruptRule);
    } else {
        ShowErrorBox(IDS_ERROR_CAPTION, IDS_OUT_OF_MEMORY);
    }
}

int ExchangeBlock(const PreparedRules& rules, ScanRoom& room, BlockOutput& output,
                  const char* cursor, const char* end, ExchangeTally& tally) {
    BlockFailure failure = ExchangeBlockQuietly(rules, room, output, cursor, end, tally);
    if (failure == BlockFailure::None) return 1;
    ReportBlockFailure(rules, failure);
    return 0;
}

const char* LastCutEnd(const PreparedRules& rules, const char* from, const char* end) {
    const ByteClass* classOf = rules.matcher.classOf;
    for (const char* at = end; at > from; --at) {
        if (classOf[static_cast<unsigned char>(at[-1])] == 0) return at;
    }
    return nullptr;
}
namespace {

// The window's target cut into blocks of about the tuned size, each up to a cut.
class TargetBlocks final : public BlockSource {
public:
    TargetBlocks(const PreparedRules& rules, const char* cursor, const char* end)
        : rules_(rules), cursor_(cursor), end_(end) {}

    Step Next(PipelineSlot& slot) override {
        if (cursor_ == end_) return Step::End;
        slot.start = cursor_;
        slot.end = BlockEnd();
        cursor_ = slot.end;
        return Step::Block;
    }

    bool NextIsReady() override { return true; }

private:
    // The last cut within the tuned size, else the first after it, else the end.
    const char* BlockEnd() const {
        const ptrdiff_t blockBytes = rules_.tuning.blockBytes;
        if (end_ - cursor_ <= blockBytes) return end_;
        const char* cut = LastCutEnd(rules_, cursor_, cursor_ + blockBytes);
        if (cut == nullptr) {
            cut = PieceEndAfter(rules_.matcher, cursor_ + blockBytes, end_,
                                static_cast<size_t>(end_ - cursor_ - blockBytes));
        }
        return cut != nullptr ? cut : end_;
    }

    const PreparedRules& rules_;
    const char* cursor_;
    const char* end_;
};

// The blocks' results joined into the window's output.
class JoinedOutput final : public BlockSink {
public:
    JoinedOutput(OutputBuffer& output, ptrdiff_t firstCapacity)
        : growth_{output, capacity_, firstCapacity} {}

    bool Deliver(const PipelineSlot& slot) override {
        const OutputBuffer& block = slot.output.buffer;
        heapRefused_ = !AppendOutput(growth_, block.start, block.end - block.start, block.end);
        return !heapRefused_;
    }

    bool HeapRefused() const { return heapRefused_; }

private:
    bool heapRefused_ = false;
    ptrdiff_t capacity_ = 0;
    OutputGrowth growth_;
};

// Exchanges a target of many blocks on the threads: the blocks' results are joined into
// `output` in order. Returns 0 after showing why it failed.
int ExchangeOnThreads(const PreparedRules& rules, OutputBuffer& output, const char* cursor,
                      const char* end, ExchangeTally& tally) {
    const ptrdiff_t length = end - cursor;
    const ptrdiff_t blocks = length / rules.tuning.blockBytes + 1;
    BlockPipeline pipeline(rules, false, static_cast<int>(std::min<ptrdiff_t>(blocks, INT_MAX)));
    TargetBlocks source(rules, cursor, end);
    JoinedOutput joined(output, length + std::min(length / 8, PTRDIFF_MAX - length));
    const PipelineEnd result = pipeline.Run(source, joined, tally);
    if (joined.HeapRefused()) ShowErrorBox(IDS_ERROR_CAPTION, IDS_OUT_OF_MEMORY);
    return result == PipelineEnd::Done;
}

}  // namespace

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
    ExchangeTally tally{0, nullptr};
    int result = 0;
    // A target of one block goes straight into the output; so does one whose mapper ends in a
    // corrupt rule, since whether the rule is met depends on the whole target.
    if (end - cursor <= rules.tuning.blockBytes || rules.tuning.threads == 1 ||
        rules.list.corruptRule != 0) {
        ScanRoom room;
        BlockOutput blockOutput{output, 0};
        result = ExchangeBlock(rules, room, blockOutput, cursor, end, tally);
        output = blockOutput.buffer;
    } else {
        result = ExchangeOnThreads(rules, output, cursor, end, tally);
    }
    // A count past the largest int stays there rather than wrapping round.
    exchangeCount = static_cast<int>(std::min<int64_t>(tally.exchanges, INT_MAX));
    return result;
}

int ExchangeEngine(int direction, OutputBuffer& output, const char* cursor, const char* end,
                   const char* mapperText) {
    return TunedExchangeEngine(defaultTuning, direction, output, cursor, end, mapperText);
}
