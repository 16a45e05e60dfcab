// Blocks cut at any byte, joined into the result of the whole. A block that follows one cut at
// a byte that a match may run over (BlockSeams) is exchanged at once from its start, a guess:
// the step before may run on into it. Once the block before is done, its last step tells
// where this block's first step begins. Where the guessed exchange has a step that begins
// there too, the two runs go on alike from there, since a step decides alone what follows it:
// the guess's result from there on is the whole run's. Where a match of the guess runs over
// that place instead, the block is exchanged again from there.
#pragma once

#include <cstddef>

#include "engine/exchange_engine.h"

// Joins the block from `start` up to `end`, whose exchange began at `start` into `output`
// (holding nothing before it) with `seams` wanting the head, onto the blocks before it, whose
// last step ends `firstStep` bytes into it (at least 0). `resultFrom` is then where the
// block's part of the result begins in `output`, `tally` (the block's own) counts only the
// steps from there on, and `seams` tells where the block's last step ends. A block that lies
// wholly within the step before has no part. Fails only where an exchange again does.
BlockFailure JoinGuessedBlock(const PreparedRules& rules, ScanRoom& room, BlockOutput& output,
                              const char* start, const char* end, BlockSeams& seams,
                              ptrdiff_t firstStep, ExchangeTally& tally, ptrdiff_t& resultFrom);
