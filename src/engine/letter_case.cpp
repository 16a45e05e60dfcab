#include "engine/letter_case.h"

namespace {

bool IsCapital(char c) { return c >= 'A' && c <= 'Z'; }
bool IsSmall(char c) { return c >= 'a' && c <= 'z'; }
char Capital(char c) { return IsSmall(c) ? static_cast<char>(c - 'a' + 'A') : c; }

}  // namespace

void GiveCaseOfMatch(const char* match, ptrdiff_t matchLength, char* replacement,
                     ptrdiff_t length) {
    // A match that starts with a small letter is neither in capitals nor capitalised: most
    // matches are written so, and need no look at the rest.
    if (matchLength == 0 || length == 0 || IsSmall(match[0])) return;
    int capitals = 0;
    bool smallLetter = false, capitalAfterFirst = false;
    for (ptrdiff_t i = 0; i < matchLength; ++i) {
        capitals += IsCapital(match[i]);
        smallLetter = smallLetter || IsSmall(match[i]);
        capitalAfterFirst = capitalAfterFirst || (i > 0 && IsCapital(match[i]));
    }
    if (capitals >= 2 && !smallLetter) {
        for (ptrdiff_t i = 0; i < length; ++i) replacement[i] = Capital(replacement[i]);
    } else if (IsCapital(match[0]) && !capitalAfterFirst) {
        replacement[0] = Capital(replacement[0]);
    }
}
