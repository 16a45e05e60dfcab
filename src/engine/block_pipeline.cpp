#include "engine/block_pipeline.h"

#include <algorithm>
#include <cstdlib>
#include <exception>

#include "common/interruptions.h"
#include "engine/block_join.h"
#include "engine/block_return.h"
#include "engine/engine_assert.h"

BlockPipeline::BlockPipeline(const PreparedRules& rules, bool countPerRule, int threads,
                             const PreparedRules* wayBack)
    : rules_(rules),
      wayBack_(wayBack),
      countPerRule_(countPerRule),
      threadsWanted_(std::clamp(std::min(threads, rules.tuning.threads), 1, blockThreadLimit)),
      // One slot for the source to fill and one for the sink to write, beside one a worker.
      slotCount_(threadsWanted_ > 1 ? threadsWanted_ + 2 : 1) {}

BlockPipeline::~BlockPipeline() {
    {
        std::lock_guard<std::mutex> guard(lock_);
        stopping_ = true;
    }
    workWaiting_.notify_all();
    for (int i = 0; i < reserved_; ++i) {
        if (workers_[i].thread.joinable()) workers_[i].thread.join();
    }
    for (PipelineSlot& slot : slots_) std::free(slot.output.buffer.start);
    for (Worker& worker : workers_) std::free(worker.wayBackOutput.buffer.start);
    std::free(own_.wayBackOutput.buffer.start);
}

// Readies a slot for its next block: its output emptied, its counts zero. False when its
// counts by rule cannot be had.
bool BlockPipeline::StartSlot(PipelineSlot& slot) {
    slot.output.buffer.end = slot.output.buffer.start;
    slot.exchanges = 0;
    slot.failure = BlockFailure::None;
    slot.unreturnedAt = -1;
    slot.resultFrom = 0;
    slot.guessedStart = lastOpenEnd_;
    lastOpenEnd_ = slot.openEnd;
    if (!countPerRule_) return true;
    const size_t count = static_cast<size_t>(rules_.list.count);
    if (slot.perRule.Size() != count && !slot.perRule.Resize(count)) return false;
    std::fill(slot.perRule.Data(), slot.perRule.Data() + count, uint64_t{0});
    return true;
}

// Obtains the workers' rooms, once, at the first block given: a target that has no block
// obtains none. They are obtained here, in order, so that the heap requests of a run are the
// same however its threads interleave. False when a room cannot be had.
bool BlockPipeline::PrepareRooms() {
    if (roomsPrepared_ || threadsWanted_ == 1) return true;
    for (int i = 0; i < threadsWanted_; ++i) {
        if (!PrepareScanRoom(rules_, workers_[i].room)) return false;
    }
    roomsPrepared_ = true;
    return true;
}

// Starts one worker more, with the lock held by `guard`, where a block waits for a worker
// with every worker busy and fewer have been started than wanted. The calling thread starts
// the first, and each worker the next as it takes a block, so that the calling thread does
// not wait for the starts (a millisecond each under Wine). A thread that the system does not
// give is done without, and no more are asked for.
void BlockPipeline::StartWorkerIfWaiting(std::unique_lock<std::mutex>& guard) {
    if (reserved_ == threadsWanted_ || threadRefused_ || submitted_ - taken_ <= reserved_ - busy_) {
        return;
    }
    Worker& worker = workers_[reserved_++];
    guard.unlock();
    bool started = true;
    try {
        // The thread never takes the signals that end a run: it starts with them held off.
        InterruptionsHeldOff heldOff;
        worker.thread = std::thread(&BlockPipeline::Work, this, std::ref(worker));
    } catch (const std::exception&) {
        started = false;
    }
    guard.lock();
    if (started) {
        ++running_;
    } else {
        threadRefused_ = true;
    }
}

void BlockPipeline::Exchange(PipelineSlot& slot, Worker& worker) {
    ExchangeTally tally{0, countPerRule_ ? slot.perRule.Data() : nullptr};
    if (slot.openEnd || slot.guessedStart) {
        // The way back is checked block by block only where blocks end at cuts of both ways.
        KESTROVA_ASSERT(wayBack_ == nullptr);
        slot.seams.headWanted = slot.guessedStart;
        slot.failure = ExchangeOpenBlock(rules_, worker.room, slot.output, slot.start, slot.end,
                                         slot.seams, tally);
    } else {
        slot.failure = ExchangeBlock(rules_, worker.room, slot.output, slot.start, slot.end, tally);
    }
    slot.exchanges = tally.exchanges;
    if (wayBack_ != nullptr && slot.failure == BlockFailure::None) {
        slot.failure = TurnBackBlock(*wayBack_, worker.room, worker.wayBackOutput, slot.start,
                                     slot.end, slot.output.buffer, slot.unreturnedAt);
    }
}

// A worker takes the blocks in the order given, one at a time.
void BlockPipeline::Work(Worker& worker) {
    std::unique_lock<std::mutex> guard(lock_);
    for (;;) {
        workWaiting_.wait(guard, [this] { return stopping_ || taken_ < submitted_; });
        if (stopping_) return;
        const int64_t block = taken_++;
        ++busy_;
        StartWorkerIfWaiting(guard);
        guard.unlock();
        Exchange(SlotOf(block), worker);
        guard.lock();
        --busy_;
        done_[block % slotCount_] = true;
        blockDone_.notify_one();
    }
}

// Hands the block just put in its slot on to a worker, or exchanges it here when there is
// none. A thread is started only where a block would otherwise wait for one: a short target
// or a slow input keeps a few busy.
void BlockPipeline::Submit() {
    bool toWorkers = false;
    {
        std::unique_lock<std::mutex> guard(lock_);
        done_[submitted_ % slotCount_] = false;
        ++submitted_;
        if (running_ == 0 && threadsWanted_ > 1) StartWorkerIfWaiting(guard);
        toWorkers = running_ > 0;
    }
    if (toWorkers) {
        workWaiting_.notify_one();
        return;
    }
    const int64_t block = taken_++;
    Exchange(SlotOf(block), own_);
    done_[block % slotCount_] = true;
}

// Whether the oldest block in flight has been exchanged, waiting for it if `wait`. False when
// none is in flight.
bool BlockPipeline::OldestDone(bool wait) {
    if (delivered_ == submitted_) return false;
    std::unique_lock<std::mutex> guard(lock_);
    const int oldest = static_cast<int>(delivered_ % slotCount_);
    if (wait) blockDone_.wait(guard, [this, oldest] { return done_[oldest]; });
    return done_[oldest];
}

// Joins the oldest block onto the blocks delivered, where it begins at a guess, and keeps
// where its last step ends; the slot tells where exchanging it again failed.
void BlockPipeline::Join(PipelineSlot& slot) {
    if (slot.guessedStart) {
        ExchangeTally tally{slot.exchanges, countPerRule_ ? slot.perRule.Data() : nullptr};
        slot.failure = JoinGuessedBlock(rules_, own_.room, slot.output, slot.start, slot.end,
                                        slot.seams, overhang_, tally, slot.resultFrom);
        slot.exchanges = tally.exchanges;
    }
    overhang_ = slot.openEnd || slot.guessedStart ? slot.seams.lastStepEnd - slot.end : 0;
}

void BlockPipeline::Count(ExchangeTally& tally) {
    const PipelineSlot& slot = SlotOf(delivered_);
    tally.exchanges += slot.exchanges;
    if (countPerRule_ && tally.perRule != nullptr) {
        for (size_t i = 0; i < slot.perRule.Size(); ++i) tally.perRule[i] += slot.perRule[i];
    }
}

// Waits for the blocks in flight, whose results are not wanted.
void BlockPipeline::Drain() {
    while (OldestDone(true)) ++delivered_;
}

PipelineEnd BlockPipeline::Run(BlockSource& source, BlockSink& sink, ExchangeTally& tally) {
    // Every run starts at the first slot, so that a run of small targets keeps to its buffers.
    {
        std::lock_guard<std::mutex> guard(lock_);
        submitted_ = taken_ = delivered_ = 0;
    }
    failure_ = BlockFailure::None;
    lastOpenEnd_ = false;
    overhang_ = 0;
    bool ended = false;
    for (;;) {
        // The oldest result goes out as soon as it is there; it is waited for where no other
        // block can be given meanwhile. The source is asked whether its next block is ready
        // only while a result can be delivered instead, since asking may take a moment.
        const bool inFlight = submitted_ > delivered_;
        const bool full = submitted_ - delivered_ == slotCount_;
        if (inFlight && OldestDone(ended || full || !source.NextIsReady())) {
            PipelineSlot& slot = SlotOf(delivered_);
            if (slot.failure == BlockFailure::None) Join(slot);
            if (slot.failure != BlockFailure::None) {
                failure_ = slot.failure;
                Drain();
                return PipelineEnd::ExchangeFailed;
            }
            Count(tally);
            ++delivered_;
            if (!sink.Deliver(slot)) {
                Drain();
                return PipelineEnd::SinkStopped;
            }
            continue;
        }
        if (ended) return PipelineEnd::Done;
        PipelineSlot& slot = SlotOf(submitted_);
        const BlockSource::Step step = source.Next(slot);
        if (step == BlockSource::Step::End) {
            ended = true;
            continue;
        }
        if (step == BlockSource::Step::Failed) {
            Drain();
            return PipelineEnd::SourceFailed;
        }
        if (!StartSlot(slot) || !PrepareRooms()) {
            failure_ = BlockFailure::OutOfMemory;
            Drain();
            return PipelineEnd::ExchangeFailed;
        }
        Submit();
    }
}
