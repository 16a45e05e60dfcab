// A target read in blocks for kestrova-cli's pipeline (block_pipeline.h), so that its result
// follows it, every core exchanges a block of it, and an input of any size takes bounded
// memory. A block ends where a cut leaves the result as it is (LastCutEnd); it is handed on
// once it holds the tuned block size or once nothing more is waiting. Where it holds no cut,
// it ends at any byte, SeamReach bytes before the last read, which its exchange reads too
// (BlockSeams); the pipeline joins the blocks so cut. (kestrova-cli refuses a mapper with a
// corrupt rule before any target.)
#pragma once

#include <cstddef>

#include "engine/block_pipeline.h"
#include "engine/exchange_engine.h"
#include "files/target_transfer.h"

class InputBlocks final : public BlockSource {
public:
    // Cuts where `rules` allow, and where `wayBack` is given, where it allows too, so that
    // each block's result can be turned back alone (block_return.h).
    explicit InputBlocks(const PreparedRules& rules, const PreparedRules* wayBack = nullptr)
        : rules_(rules), wayBack_(wayBack) {}

    // Starts reading the open file `descriptor` of `target`, cutting where `cutsAllowed` says.
    void Start(int descriptor, const char* target, bool cutsAllowed);

    // Reads the next block into the slot's input. A failure to read or to find room is
    // reported against the target.
    Step Next(PipelineSlot& slot) override;
    bool NextIsReady() override;

private:
    bool HandOnUpToCut(PipelineSlot& slot, const char* start, size_t filled, size_t& searched);
    void HandOn(PipelineSlot& slot, const char* start, const char* cut, size_t filled);
    void HandOnOpen(PipelineSlot& slot, const char* start, size_t filled, size_t reach);
    Step Failed(ReadResult readResult);

    const PreparedRules& rules_;
    const PreparedRules* const wayBack_;
    int descriptor_ = -1;
    const char* target_ = nullptr;
    bool cutsAllowed_ = false;
    bool readsAFile_ = false;
    bool ended_ = false;  // the input's end has been read
    // The bytes after the last block's cut, still where that block was read: they begin the
    // next block.
    const char* carried_ = nullptr;
    size_t carriedLength_ = 0;
    // How many of the carried bytes come before the next block, for its exchange to read.
    size_t carriedContext_ = 0;
};
