// The tables that the matcher's build makes for a mapper, as text in the notation of the
// worked example of docs/engine.md: the rows, a line for each state, and the sparse records,
// word by word. The note's drawings are held to these, so that they show what the code builds.
#pragma once

#include <cstddef>
#include <string>

#include "engine/rule_options.h"

// The rows of the matcher for the rules of the NUL-terminated `mapperText` in `direction`,
// built with a row for every state: a line for each state with its number, its path from the
// start state, its held rule (`-` for noRule) and held back, its failure state (by its path,
// or `start` or `dead`) and its cell for each class, `*` marking emitsMatch. Empty when the
// mapper has no rule or the heap refuses.
std::string MatcherRowTable(const char* mapperText, Direction direction);

// The sparse records of the same rules' matcher, built with rows in at most `fullRowBytes`: a
// line for each record with its state, its path, its failure state, its held rule and held
// back, the count and classes of its children as bytes, and its first child, which lies right
// behind it; then the words of zeros behind the last record. Empty when the mapper has no rule
// or the heap refuses.
std::string MatcherSparseRecords(const char* mapperText, Direction direction, size_t fullRowBytes);
