// The window's exchange engine: the target, the mapper and the direction as the transform
// command hands them over, the quiet engine's whole-target exchange (target_exchange.h) run on
// them, and what the window shows of it: "Transforming..." in the status bar, and one message
// box for a failure. Called by the transform command, which frees the output.
#pragma once

#include "engine/exchange_engine.h"
#include "engine/output_buffer.h"
#include "engine/rule_options.h"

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

// ExchangeEngine with `options` under `tuning`, which changes nothing in what a run does and
// shows.
int TunedExchangeEngine(const EngineTuning& tuning, const RuleOptions& options,
                        OutputBuffer& output, const char* cursor, const char* end,
                        const char* mapperText);

// Shows the message that the mapper is corrupted at rule `rule`.
void ReportCorruptMapper(int rule);
