#include "input_blocks.h"

#include <cerrno>
#include <cstring>

#include "read_input.h"

namespace {

// A block is handed on once it holds this much, or sooner when no more input is waiting; it
// is about what a run of the engine's threads wants, and keeps the input and the output of a
// block within a few megabytes.
constexpr size_t blockBytes = size_t{4} << 20;

// The buffer's first size: a small target never takes more.
constexpr size_t firstBufferBytes = size_t{64} << 10;

// Hands on the bytes of the buffer up to `cut`.
BlockResult HandOn(InputBlocks& input, const char* cut, const char*& start, const char*& end) {
    start = input.buffer.Data();
    end = cut;
    input.handedOn = static_cast<size_t>(cut - start);
    return BlockResult::Block;
}

// Hands on the bytes up to the last cut in those not yet searched, if there is one.
bool HandOnUpToCut(InputBlocks& input, const PreparedRules& rules, const char*& start,
                   const char*& end) {
    const char* bytes = input.buffer.Data();
    const char* cut = LastCutEnd(rules, bytes + input.searched, bytes + input.filled);
    input.searched = input.filled;
    if (cut == nullptr) return false;
    HandOn(input, cut, start, end);
    return true;
}

}  // namespace

void StartInputBlocks(InputBlocks& input, int descriptor, bool cutsAllowed) {
    input.descriptor = descriptor;
    input.cutsAllowed = cutsAllowed;
    input.filled = 0;
    input.handedOn = 0;
    input.searched = 0;
    input.ended = false;
}

BlockResult NextInputBlock(InputBlocks& input, const PreparedRules& rules, const char*& start,
                           const char*& end) {
    // What followed the last cut comes to the front; it holds no cut itself.
    if (input.handedOn > 0) {
        char* bytes = input.buffer.Data();
        input.filled -= input.handedOn;
        std::memmove(bytes, bytes + input.handedOn, input.filled);
        input.handedOn = 0;
        input.searched = input.filled;
    }
    for (;;) {
        if (input.ended) {
            if (input.filled == 0) return BlockResult::End;
            return HandOn(input, input.buffer.Data() + input.filled, start, end);
        }
        if (input.cutsAllowed && input.filled >= blockBytes &&
            HandOnUpToCut(input, rules, start, end)) {
            return BlockResult::Block;
        }
        if (input.filled == input.buffer.Size()) {
            size_t size = input.buffer.Size();
            size_t larger = size == 0 ? firstBufferBytes : size + size;
            if (larger < size || !input.buffer.Resize(larger)) {
                errno = 0;
                return BlockResult::OutOfMemory;
            }
        }
        ptrdiff_t count = ReadSomeInput(input.descriptor, input.buffer.Data() + input.filled,
                                        input.buffer.Size() - input.filled);
        if (count < 0) return BlockResult::ReadFailed;
        if (count == 0) {
            input.ended = true;
            continue;
        }
        input.filled += static_cast<size_t>(count);
        // What has come so far is transformed now when nothing more is there yet, so that
        // the result of a slow input follows it.
        if (input.cutsAllowed && !MoreInputWaiting(input.descriptor) &&
            HandOnUpToCut(input, rules, start, end)) {
            return BlockResult::Block;
        }
    }
}
