// The exchange engine exactly as it reads when written down step by step: at every target
// position the rules are reread from the top of the mapper, and the output grows by what is
// needed plus 1000 bytes. Far too slow for real targets, it is the reference that the fast
// engine is checked against.
#pragma once

#include <cstddef>

#include "engine/output_buffer.h"

// Every resize of the output leaves this much room beyond what is needed.
constexpr ptrdiff_t outputSlack = 1000;

// The same contract as ExchangeEngine, and it sets exchangeCount as that does.
int LiteralExchangeEngine(int direction, OutputBuffer& output, const char* cursor, const char* end,
                          const char* mapperText);

// 1 when the `length` bytes at `pattern` equal those at `cursor`, all of them before `end`;
// the cursor then moves past them. Otherwise 0, with the cursor left alone.
int MatchAtCursor(const char*& cursor, const char* end, const char* pattern, ptrdiff_t length);

// Makes room for `n` more bytes at the end of `output` and moves its end past them, so the
// caller writes them into the last `n` bytes. A block that is too small is resized to exactly
// the needed size plus `slack`. Returns 0 when the heap refuses, with `output`, `capacity`
// and the old block unchanged.
int ReserveOutput(ptrdiff_t& capacity, OutputBuffer& output, ptrdiff_t n, ptrdiff_t slack);
