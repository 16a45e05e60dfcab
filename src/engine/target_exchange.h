// A whole target in memory exchanged under prepared rules, as the window's engine takes it: in
// one block where one is all it needs, else cut into blocks of about the tuned size that are
// exchanged on every core (block_pipeline.h), their results joined in order into one output.
// Shows nothing, as the rest of the engine.
#pragma once

#include "engine/exchange_engine.h"
#include "engine/output_buffer.h"

// Exchanges the bytes from `cursor` up to `end` with `rules` into `output`, which holds no
// block, adding the exchanges to `tally`. Returns what stopped it, None when the whole target
// was exchanged; on a failure the output holds the result up to where it stopped. Either way
// the caller frees the output's block.
BlockFailure ExchangeTarget(const PreparedRules& rules, OutputBuffer& output, const char* cursor,
                            const char* end, ExchangeTally& tally);
