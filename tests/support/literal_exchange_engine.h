// The exchange engine exactly as it reads when written down step by step: at every target
// position the rules are reread from the top of the mapper, and the output grows by what is
// needed plus 1000 bytes. Far too slow for real targets, it is the reference that the fast
// engine is checked against, and the definition of the matching options:
//
// At each position the rules are tried in file order and the first that matches wins. A rule
// matches when the target there begins with its search line and no option refuses the match;
// a refused match is as if the rule had not matched, so the later rules are tried at that
// position next. With every option off, a match is the search line's bytes, exactly. An empty
// search line (in Reverse, a .tsv rule with an empty replacement) matches nowhere.
//
// Whole words (wholeWords): a match counts only where it neither starts nor ends inside a
// word. At its start, either the search line's first character is not a word character or
// the character that ends right before the match is not one; at its end, either the search
// line's last character is not a word character or the character that starts right after the
// match is not one. At the target's start and end there is no neighbouring character, so
// nothing refuses a match there. Word characters are as engine/word_characters.h tells them:
// ASCII letters, digits and `_`; where the bytes form UTF-8, Unicode's letters and digits
// (general categories L and N; combining marks, category M, are not word characters); a byte
// at 0x80 or above that is not part of valid UTF-8 counts as a letter. The neighbours are
// decoded from the target, the character before the match backwards; the search line's first
// and last characters are decoded from the line alone.
//
// Letter case (ignoreCase, or preserveCase): the 52 ASCII letters compare without regard to
// case; every other byte, those at 0x80 and above included, compares exactly.
//
// Case-preserving replacement (preserveCase): the case of the matched target bytes decides
// how the replacement is written. Only ASCII letters are letters here; other bytes are never
// changed. A match
//  - with at least two letters and none of them lower-case is in capitals: every lower-case
//    letter of the replacement is written as a capital;
//  - else, whose first byte is a capital and whose other letters are all lower-case (a
//    one-letter match such as "A" among them) is capitalised: the replacement's first byte,
//    when it is a lower-case letter, is written as a capital, the rest as written;
//  - else is written as the replacement is: "cOLOUR" and "cOlour" give the rule's line.
// So with colour/color, "colour" gives "color", "Colour" "Color", "COLOUR" "COLOR".
#pragma once

#include <cstddef>

#include "engine/output_buffer.h"
#include "engine/rule_options.h"

// Every resize of the output leaves this much room beyond what is needed.
constexpr ptrdiff_t outputSlack = 1000;

// The same contract as ExchangeEngine, in the direction, the mapper format and with the
// matching options of `options`, and it sets exchangeCount as that does.
int LiteralExchangeEngine(const RuleOptions& options, OutputBuffer& output, const char* cursor,
                          const char* end, const char* mapperText);

// 1 when the `length` bytes at `pattern` equal those at `cursor`, all of them before `end`,
// ASCII letters without regard to case when `ignoreCase` is set; the cursor then moves past
// them. Otherwise 0, with the cursor left alone.
int MatchAtCursor(const char*& cursor, const char* end, const char* pattern, ptrdiff_t length,
                  bool ignoreCase);

// Makes room for `n` more bytes at the end of `output` and moves its end past them, so the
// caller writes them into the last `n` bytes. A block that is too small is resized to exactly
// the needed size plus `slack`, and the first reservation makes a block even for no bytes, so
// that a run whose exchanges all delete leaves its empty result in a block. Returns 0 when the
// heap refuses, with `output`, `capacity` and the old block unchanged.
int ReserveOutput(ptrdiff_t& capacity, OutputBuffer& output, ptrdiff_t n, ptrdiff_t slack);
