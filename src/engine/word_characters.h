// Which characters whole-word matching takes as word characters: the ASCII letters, digits
// and `_`; beyond ASCII, where the bytes form UTF-8, the letters and digits of Unicode (general
// categories L and N, from the table that scripts/word-ranges makes). Marks (category M, the
// combining accents among them) are not word characters, nor is punctuation such as the curly
// quotes. A byte at 0x80 or above that is not part of a valid UTF-8 sequence counts as a
// letter, so that text in a single-byte code page keeps its words whole.
#pragma once

// Whether the ASCII byte `b` is a letter, a digit or `_`.
constexpr bool IsAsciiWordByte(unsigned char b) {
    return (b >= '0' && b <= '9') || ((b | 0x20) >= 'a' && (b | 0x20) <= 'z') || b == '_';
}

// WordCharacterBefore and WordCharacterAt where the byte next to `position` is at 0x80 or
// above, which takes decoding.
bool WordCharacterBeforeBeyondAscii(const char* start, const char* position);
bool WordCharacterAtBeyondAscii(const char* position, const char* end);

// Whether the character that ends right before `position` is a word character: the UTF-8
// sequence that ends there, decoded backwards but never before `start`. False when
// `position` is `start`, since nothing stands before it.
inline bool WordCharacterBefore(const char* start, const char* position) {
    if (position == start) return false;
    const auto last = static_cast<unsigned char>(position[-1]);
    return last < 0x80 ? IsAsciiWordByte(last) : WordCharacterBeforeBeyondAscii(start, position);
}

// Whether the character that starts at `position` is a word character: the UTF-8 sequence
// that starts there, never read at or past `end`. False when `position` is `end`.
inline bool WordCharacterAt(const char* position, const char* end) {
    if (position == end) return false;
    const auto lead = static_cast<unsigned char>(position[0]);
    return lead < 0x80 ? IsAsciiWordByte(lead) : WordCharacterAtBeyondAscii(position, end);
}

// Whether the byte `b` may be part of a word character: an ASCII letter, digit or `_`, or any
// byte at 0x80 or above. Every other byte is a character of its own that is no word character,
// whatever stands around it.
constexpr bool MayStandInWord(unsigned char b) { return b >= 0x80 || IsAsciiWordByte(b); }
