#include "engine/target_exchange.h"

#include <algorithm>
#include <climits>
#include <cstdint>

#include "engine/block_pipeline.h"
#include "engine/engine_assert.h"
#include "engine/rule_matcher.h"

namespace {

// The target cut into blocks of about the tuned size, each up to a cut.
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

// The blocks' results joined into the target's output. It stops the pipeline only where the
// heap refuses it room.
class JoinedOutput final : public BlockSink {
public:
    JoinedOutput(OutputBuffer& output, ptrdiff_t firstCapacity)
        : growth_{output, capacity_, firstCapacity} {}

    bool Deliver(const PipelineSlot& slot) override {
        const OutputBuffer& block = slot.output.buffer;
        return AppendOutput(growth_, block.start, block.end - block.start, block.end);
    }

private:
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
    JoinedOutput joined(output, length + std::min(length / 8, PTRDIFF_MAX - length));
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
