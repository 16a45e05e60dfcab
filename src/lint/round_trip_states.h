// Whether Reverse gives back every text that holds no second line, decided exactly for a mapper
// read without matching options. Forward and Reverse each read their input once from the left
// and decide a position by at most a line's length of what follows, so a text read so far
// leaves the two of them, run one after the other, in one of finitely many states: the bytes
// that Forward has not decided yet, the bytes of its result that Reverse has not decided yet,
// what Reverse has given back beyond the text or the text beyond what Reverse has given back,
// and how far the text's end goes into a second line. Every state that a text without a second
// line reaches is visited, shortest texts first: one in which the text, ended there, would not
// come back gives a shortest counterexample, and a search that runs out of new states proves
// the round trip for every such text, however long.
#pragma once

#include <cstddef>

#include "common/heap_array.h"
#include "engine/rule_options.h"

enum class RoundTripAnswer {
    Proved,    // every text that holds no second line comes back
    Fails,     // `text` is a shortest one that does not
    TooLarge,  // the states outgrew the bounds that keep the search within a second
};

struct RoundTripDecision {
    RoundTripAnswer answer = RoundTripAnswer::TooLarge;
    HeapArray<char> text;
    ptrdiff_t textLength = 0;
    size_t states = 0;  // the states visited
};

// Decides the round trip of the mapper `mapperText` in the format of `options`; a mapper with
// matching options, with a corrupt rule or with lines too long for the states' bounds is
// TooLarge. False when the heap refuses.
bool DecideRoundTrip(const char* mapperText, const RuleOptions& options,
                     RoundTripDecision& decision);
