#include "engine/target_exchange.h"

#include <algorithm>
#include <climits>
#include <cstdint>

#include "engine/block_pipeline.h"
#include "engine/engine_assert.h"

namespace {

// The target cut into blocks of the tuned size, each up to the last cut in it; where it holds
// none, at its tuned size, with the bytes around it that its exchange reads.
class TargetBlocks final : public BlockSource {
public:
    TargetBlocks(const PreparedRules& rules, const char* cursor, const char* end)
        : rules_(rules), start_(cursor), cursor_(cursor), end_(end) {}

    Step Next(PipelineSlot& slot) override {
        if (cursor_ == end_) return Step::End;
        slot.start = cursor_;
        slot.end = end_;
        slot.openEnd = false;
        const ptrdiff_t blockBytes = rules_.tuning.blockBytes;
        if (end_ - cursor_ > blockBytes) {
            const char* cut = rules_.tuning.cutAtAnyByte
                                  ? nullptr
                                  : LastCutEnd(rules_, cursor_, cursor_ + blockBytes);
            slot.openEnd = cut == nullptr;
            slot.end = cut != nullptr ? cut : cursor_ + blockBytes;
        }
        slot.seams.readFrom = cursor_ - std::min(seamContextBytes, cursor_ - start_);
        slot.seams.readTo =
            slot.openEnd ? slot.end + std::min(SeamReach(rules_), end_ - slot.end) : slot.end;
        cursor_ = slot.end;
        return Step::Block;
    }

    bool NextIsReady() override { return true; }

private:
    const PreparedRules& rules_;
    const char* const start_;
    const char* cursor_;
    const char* end_;
};

// The blocks' results joined into the target's output. It stops the pipeline only where the
// heap refuses it room.
//
// The output is obtained at the first block's result, at the size that the result foretells
// for the whole target, and a sixteenth more: growing it later copies all of it so far, on the
// thread that joins, while the blocks wait. With the bench's 1,000 rules, whose results are
// 1.45 times as long as their blocks, growing it from the target's size and an eighth took half
// the run (60 ms of 32 MiB on 15 cores, against 30 ms).
class JoinedOutput final : public BlockSink {
public:
    JoinedOutput(OutputBuffer& output, ptrdiff_t targetLength)
        : targetLength_(targetLength), growth_{output, capacity_, 0} {}

    bool Deliver(const PipelineSlot& slot) override {
        if (capacity_ == 0) growth_.firstCapacity = ForetoldLength(slot);
        return AppendOutput(growth_, slot.ResultStart(), slot.ResultLength(),
                            slot.output.buffer.end);
    }

private:
    // The whole result's length as the first block's result foretells it, and a sixteenth
    // more; at least the target's length and an eighth, where the results shrink or the
    // block is short.
    ptrdiff_t ForetoldLength(const PipelineSlot& slot) const {
        const double ratio = static_cast<double>(slot.ResultLength()) /
                             static_cast<double>(std::max<ptrdiff_t>(slot.end - slot.start, 1));
        const double foretold =
            static_cast<double>(targetLength_) * std::min(ratio, 64.0) * 17 / 16;
        const ptrdiff_t least = targetLength_ + targetLength_ / 8;
        return foretold < static_cast<double>(least) ? least : static_cast<ptrdiff_t>(foretold);
    }

    const ptrdiff_t targetLength_;
    ptrdiff_t capacity_ = 0;
    OutputGrowth growth_;
};

// Exchanges a target of many blocks on the threads: the blocks' results are joined into
// `output` in order.
BlockFailure ExchangeOnThreads(const PreparedRules& rules, OutputBuffer& output, const char* cursor,
                               const char* end, ExchangeTally& tally) {
    const ptrdiff_t length = end - cursor;
    const ptrdiff_t blocks = length / rules.tuning.blockBytes + 1;
    BlockPipeline pipeline(rules, false, static_cast<int>(std::min<ptrdiff_t>(blocks, INT_MAX)));
    TargetBlocks source(rules, cursor, end);
    JoinedOutput joined(output, length);
    const PipelineEnd result = pipeline.Run(source, joined, tally);
    // The target's blocks are always there to be given.
    KESTROVA_ASSERT(result != PipelineEnd::SourceFailed);
    if (result == PipelineEnd::ExchangeFailed) return pipeline.Failure();
    return result == PipelineEnd::SinkStopped ? BlockFailure::OutOfMemory : BlockFailure::None;
}

}  // namespace

BlockFailure ExchangeTarget(const PreparedRules& rules, OutputBuffer& output, const char* cursor,
                            const char* end, ExchangeTally& tally) {
    // A target of one block goes straight into the output; so does one whose mapper ends in a
    // corrupt rule, since whether the rule is met depends on the whole target.
    if (end - cursor <= rules.tuning.blockBytes || rules.tuning.threads == 1 ||
        rules.list.corruptRule != 0) {
        ScanRoom room;
        BlockOutput blockOutput{output, 0};
        const BlockFailure failure = ExchangeBlock(rules, room, blockOutput, cursor, end, tally);
        output = blockOutput.buffer;
        return failure;
    }
    return ExchangeOnThreads(rules, output, cursor, end, tally);
}
