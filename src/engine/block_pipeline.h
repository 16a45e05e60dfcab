// The blocks of a target exchanged on every core at once, their results delivered in the
// blocks' order. The calling thread gets the blocks from a source (kestrova-cli reads them, the
// window cuts its target) and hands each result to a sink (a file, the window's output) while
// the workers exchange the blocks after it. Each block ends where a cut leaves the result as
// it is (LastCutEnd), so it is exchanged alone and the results one after the other are the
// result of the whole; or, where the source cut it at any byte, the next block is joined onto
// it as its result is delivered (block_join.h). Where the rules are tuned to one thread, the
// calling thread exchanges each block as soon as it is given, and no thread is started.
// Nothing is shown: a run tells how it ended by its return value.
//
// The blocks in flight are a ring of slots, so that the memory of a run is bounded and each
// slot's input and output buffers are kept from one block to the next instead of being fresh
// pages each time: a slot goes from the source to a worker, to the sink, and back.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>

#include "common/heap_array.h"
#include "engine/exchange_engine.h"

// One block in flight: its bytes, its result, and what the exchange counted and met.
struct PipelineSlot {
    // Room for a source that copies its blocks in; kept from one block to the next.
    HeapArray<char> input;
    // The block, in `input` or wherever the source keeps it, unchanged until its result has
    // been delivered.
    const char* start = nullptr;
    const char* end = nullptr;
    // Whether the source cut the block at a byte that a match may run over, with the bytes
    // around it that it may read (in `seams`); the pipeline then joins the next block onto it.
    bool openEnd = false;
    // Whether the block begins where the block before was so cut: at a guess.
    bool guessedStart = false;
    BlockSeams seams{};
    BlockOutput output{{nullptr, nullptr}, 0};
    // Where the block's part of the result begins in `output`: past what the guess at its
    // start gave for the step before.
    ptrdiff_t resultFrom = 0;
    int64_t exchanges = 0;
    // By rule, where the run counts by rule.
    HeapArray<uint64_t> perRule;
    BlockFailure failure = BlockFailure::None;
    // Where the run turns each result back (a way back): the offset in the block of its first
    // byte that does not come back, or -1 where the whole block does (block_return.h).
    ptrdiff_t unreturnedAt = -1;

    const char* ResultStart() const { return output.buffer.start + resultFrom; }
    ptrdiff_t ResultLength() const { return output.buffer.end - ResultStart(); }
};

// Where the blocks come from, in order.
class BlockSource {
public:
    enum class Step { Block, End, Failed };
    // Puts the next block in `slot` (`start` and `end`, and its bytes where it says; the
    // bytes around it that it may read in the seams' `readFrom` and `readTo`, and `openEnd`
    // where it was cut at any byte), or tells that the input has ended, or that it failed,
    // having reported why. The bytes of the
    // block before, in the slot before, may still be read; `slot` may be that very slot.
    virtual Step Next(PipelineSlot& slot) = 0;
    // Whether Next would find its block without waiting for input: where it would wait, the
    // results of the blocks given so far are delivered first, so that a result follows its
    // input.
    virtual bool NextIsReady() = 0;

protected:
    ~BlockSource() = default;
};

// Where the results go, in the blocks' order.
class BlockSink {
public:
    // Takes the result of the next block; false when no more results are wanted.
    virtual bool Deliver(const PipelineSlot& slot) = 0;

protected:
    ~BlockSink() = default;
};

enum class PipelineEnd {
    Done,            // every block's result was delivered_
    SourceFailed,    // as the source reported
    ExchangeFailed,  // out of memory or at the corrupt rule, as Failure() tells
    SinkStopped,     // the sink wanted no more
};

class BlockPipeline {
public:
    // For `rules`, which must outlive it, on up to their tuning's threads, or fewer where a
    // run is known to have fewer blocks; counting exchanges by rule when `countPerRule`. Where
    // `wayBack` is given (the other direction's rules, with the same tuning), each block's
    // result is turned back with it and compared with the block by the thread that exchanged
    // it, and the slot tells the outcome; the source must then cut where both directions
    // allow (LastCutEndOfBoth).
    BlockPipeline(const PreparedRules& rules, bool countPerRule, int threads,
                  const PreparedRules* wayBack = nullptr);
    BlockPipeline(const BlockPipeline&) = delete;
    BlockPipeline& operator=(const BlockPipeline&) = delete;
    ~BlockPipeline();

    // Runs the blocks of `source` through the engine into `sink`, adding their exchanges to
    // `tally`, those by rule where it has `perRule`. A failed exchange ends the run when its
    // block's turn comes, and nothing after it is delivered. The workers and slots are kept for
    // the next run.
    PipelineEnd Run(BlockSource& source, BlockSink& sink, ExchangeTally& tally);

    // What stopped the last run's exchange where it ended ExchangeFailed, for the caller to
    // report; None after any other end.
    BlockFailure Failure() const { return failure_; }

private:
    // A thread's room for its scans and, where results are turned back, for the way back's
    // output, which is compared and dropped block by block.
    struct Worker {
        std::thread thread;
        ScanRoom room;
        BlockOutput wayBackOutput{{nullptr, nullptr}, 0};
    };

    static constexpr int slotLimit = blockThreadLimit + 2;

    PipelineSlot& SlotOf(int64_t block) { return slots_[block % slotCount_]; }
    bool StartSlot(PipelineSlot& slot);
    bool PrepareRooms();
    void StartWorkerIfWaiting(std::unique_lock<std::mutex>& guard);
    void Submit();
    void Exchange(PipelineSlot& slot, Worker& worker);
    void Join(PipelineSlot& slot);
    void Work(Worker& worker);
    bool OldestDone(bool wait);
    void Count(ExchangeTally& tally);
    void Drain();

    const PreparedRules& rules_;
    const PreparedRules* const wayBack_;
    const bool countPerRule_;
    const int threadsWanted_;
    // With one thread the calling thread exchanges the blocks, in this room; with more, it
    // exchanges a block again here where the guess at its start was wrong.
    Worker own_;
    // Whether the block given last was cut at any byte, and how far the last step of the
    // block delivered last ran past its end: where the next block's first step begins.
    bool lastOpenEnd_ = false;
    ptrdiff_t overhang_ = 0;
    BlockFailure failure_ = BlockFailure::None;
    Worker workers_[blockThreadLimit];
    bool roomsPrepared_ = false;
    PipelineSlot slots_[slotLimit];
    int slotCount_;

    // Blocks are numbered from 0 in the order given. All below `delivered` have gone to the
    // sink; those from there below `submitted` are in their slots, from `taken` on waiting for
    // a worker. `done` tells which slots' exchanges have finished.
    std::mutex lock_;
    std::condition_variable workWaiting_;
    std::condition_variable blockDone_;
    int64_t submitted_ = 0;
    int64_t taken_ = 0;
    int64_t delivered_ = 0;
    // Workers asked for, those running and those exchanging a block.
    int reserved_ = 0;
    int running_ = 0;
    int busy_ = 0;
    bool threadRefused_ = false;
    bool done_[slotLimit] = {};
    bool stopping_ = false;
};
