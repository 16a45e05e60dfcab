// What kestrova-cli --reversible tells of a target whose result would not turn back into it:
// the place of the first byte that does not come back, as the line and column an editor shows,
// and the steps of both ways there. The lines are counted as the blocks of the target pass, so
// that the place is known however far into a stream it lies.
#pragma once

#include <cstddef>
#include <cstdint>

#include "engine/block_pipeline.h"
#include "engine/exchange_engine.h"

// How far a text has been read, in lines as an editor counts them: a line ends at LF, at CR LF
// or at a CR that no LF follows. A new one stands at the text's start.
struct TextPlace {
    int64_t offset = 0;        // the bytes read
    int64_t linesEnded = 0;    // the lines ended in them
    int64_t lineStart = 0;     // the offset where the line being read began
    bool afterReturn = false;  // the last byte read was a CR, whose line end waits on the next
};

// Reads the `length` bytes at `bytes`, which follow what `place` has read.
void PassOver(TextPlace& place, const char* bytes, ptrdiff_t length);

// Reports against `target` that the block of `slot`, which follows the bytes that `before`
// has read, does not come back from its result at the slot's unreturnedAt: the line and
// column, then the rule of `rules` whose replacement the result holds there and the rule of
// `wayBack` that the way back applies there, each found by exchanging the block once more.
void ReportUnreturned(const char* target, const PreparedRules& rules, const PreparedRules& wayBack,
                      const TextPlace& before, const PipelineSlot& slot);
