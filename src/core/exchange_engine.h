// The exchange engine: applies a mapper's rules to a target held in memory.
//
// The target is walked once from its first byte to its end. At each position the rules are
// tried in file order; the first whose search line starts there is applied (one exchange):
// its replacement goes to the output and the position moves past the match. Where no rule
// matches, one byte is copied. Called by the transform command, which frees the output.
#pragma once

#include <cstddef>

// The growing output: `start` is a block from the C heap and `end` one past the last byte
// written; both are null while no block exists. The caller frees `start` after every run.
struct OutputBuffer {
    char* start;
    char* end;
};

// Every resize of the output leaves this much room beyond what is needed.
constexpr ptrdiff_t outputSlack = 1000;

// The exchanges of the last run; read by the transform command after the run.
extern int exchangeCount;

// Transforms the bytes from `cursor` up to `end` with the rules of the NUL-terminated
// `mapperText`: Forward when `direction` is nonzero, Reverse when it is 0. Shows
// "Transforming..." in the status bar first. Returns 1 when the whole target was transformed;
// 0 after showing the out-of-memory or corrupt-mapper message, with the bytes written so far
// left in `output`. A corrupt rule is met only at a position where every rule before it
// fails to match.
int ExchangeEngine(int direction, OutputBuffer& output, const char* cursor, const char* end,
                   const char* mapperText);

// 1 when the `length` bytes at `pattern` equal those at `cursor`, all of them before `end`;
// the cursor then moves past them. Otherwise 0, with the cursor left alone.
int MatchAtCursor(const char*& cursor, const char* end, const char* pattern, ptrdiff_t length);

// Makes room for `n` more bytes at the end of `output` and moves its end past them, so the
// caller writes them into the last `n` bytes. A block that is too small is resized to exactly
// the needed size plus `slack`. Returns 0 when the heap refuses, with `output`, `capacity`
// and the old block unchanged.
int ReserveOutput(ptrdiff_t& capacity, OutputBuffer& output, ptrdiff_t n, ptrdiff_t slack);
