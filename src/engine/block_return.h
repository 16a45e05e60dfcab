// A block's result turned back: exchanged the other way (the other direction, the same mapper
// and options) and compared with the block, for kestrova-cli's --reversible. A block that ends
// after a byte that no search line of either direction holds (LastCutEndOfBoth) has a result
// that ends after that byte too, at a cut of the way back, so the blocks' results turned back
// one after the other are the whole result turned back: each block is checked alone, on the
// thread that exchanged it. Shows nothing, as the rest of the engine.
#pragma once

#include <cstddef>

#include "engine/exchange_engine.h"
#include "engine/output_buffer.h"

// Turns `result`, the result of the block from `start` up to `end`, back with `wayBack` into
// `scratch`, which it empties first, and compares that with the block. `unreturnedAt` is then
// the offset in the block of the first byte that does not come back (the block's length where
// the way back gives more than the block), or -1 where the whole block comes back byte for
// byte. Returns what stopped the way back: the heap, or the corrupt rule.
BlockFailure TurnBackBlock(const PreparedRules& wayBack, ScanRoom& room, BlockOutput& scratch,
                           const char* start, const char* end, const OutputBuffer& result,
                           ptrdiff_t& unreturnedAt);

// The offset of the first byte at which the `aLength` bytes at `a` and the `bLength` at `b`
// differ, the shorter length where one begins the other, or -1 where they are equal.
ptrdiff_t FirstDifference(const char* a, ptrdiff_t aLength, const char* b, ptrdiff_t bLength);
