// The exchange engine: applies a mapper's rules to a target held in memory.
//
// The target is walked once from its first byte to its end. At each position the rules count
// in file order; the first whose search line starts there is applied (one exchange): its
// replacement goes to the output and the position moves past the match. Where no rule
// matches, one byte is copied. Called by the transform command, which frees the output.
//
// The rules are read once per run and matched with a leftmost-first automaton, so a run costs
// time in proportion to the target and the mapper, not to their product. A long target is cut
// where every scan is in the start state, and its pieces are scanned side by side and on up to
// four threads; the output is written in order on the calling thread.
#pragma once

#include <cstddef>

// The growing output: `start` is a block from the C heap and `end` one past the last byte
// written; both are null while no block exists. The caller frees `start` after every run.
struct OutputBuffer {
    char* start;
    char* end;
};

// The exchanges of the last run; read by the transform command after the run.
extern int exchangeCount;

// Transforms the bytes from `cursor` up to `end` with the rules of the NUL-terminated
// `mapperText`: Forward when `direction` is nonzero, Reverse when it is 0. Shows
// "Transforming..." in the status bar first. Returns 1 when the whole target was transformed;
// 0 after showing the out-of-memory or corrupt-mapper message, with the bytes written so far
// left in `output`. A corrupt rule is met only at a position where every rule before it
// fails to match, so an empty target never reads a rule.
int ExchangeEngine(int direction, OutputBuffer& output, const char* cursor, const char* end,
                   const char* mapperText);

// Shows the message that the mapper is corrupted at rule `rule`.
void ReportCorruptMapper(int rule);
