// A target read in blocks for kestrova-cli to transform one after the other, so that its
// result follows it and an input of any size takes bounded memory. A block ends where a cut
// leaves the result as it is (LastCutEnd); it is handed on once it is large enough or once
// nothing more is waiting, and grows as long as it holds no such place. For a mapper that
// ends in a corrupt rule the whole input is one block, since whether the rule is reached
// depends on all of it.
#pragma once

#include <cstddef>

#include "exchange_engine.h"
#include "heap_array.h"

struct InputBlocks {
    int descriptor;
    bool cutsAllowed;
    HeapArray<char> buffer;  // kept from one target to the next
    size_t filled;           // bytes read into the buffer
    size_t handedOn;         // bytes at its front handed on as the last block
    size_t searched;         // bytes at its front known to hold no cut
    bool ended;              // the input's end has been read
};

// Starts reading the open file `descriptor`, cutting where `cutsAllowed` says.
void StartInputBlocks(InputBlocks& input, int descriptor, bool cutsAllowed);

enum class BlockResult {
    Block,        // a block is in `start` to `end`
    End,          // the input has ended; no more blocks
    ReadFailed,   // with the reason in errno
    OutOfMemory,  // the block could not grow
};

// Reads on to the next block. Its bytes stay valid up to the next call.
BlockResult NextInputBlock(InputBlocks& input, const PreparedRules& rules, const char*& start,
                           const char*& end);
