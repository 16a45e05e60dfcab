// Case-preserving replacement: the replacement of a match takes the capitals of the matched
// text. Only the ASCII letters have a case here; every other byte is written as it stands.
#pragma once

#include <cstddef>

// Writes the `length` bytes of the replacement at `replacement` in the case of the
// `matchLength` matched bytes at `match`: all capitals where the match has at least two
// letters and no small one; a capital first where the match's first byte is a capital and its
// other letters are small; as written otherwise.
void GiveCaseOfMatch(const char* match, ptrdiff_t matchLength, char* replacement, ptrdiff_t length);
