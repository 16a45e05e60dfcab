#include "engine/word_characters.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <iterator>

namespace {

struct CodePointRange {
    uint32_t first;
    uint32_t last;
};

constexpr CodePointRange wordRanges[] = {
#include "engine/word_ranges.inc"
};

// The binary search needs the ranges in rising order, apart from each other.
constexpr bool RangesRiseApart() {
    for (size_t i = 0; i < std::size(wordRanges); ++i) {
        if (wordRanges[i].first > wordRanges[i].last) return false;
        if (i > 0 && wordRanges[i - 1].last + 1 >= wordRanges[i].first) return false;
    }
    return wordRanges[0].first >= 0x80;
}
static_assert(RangesRiseApart());

bool IsContinuation(unsigned char b) { return (b & 0xC0) == 0x80; }

// How many bytes the UTF-8 sequence that `lead` begins takes, or 0 when it begins none.
ptrdiff_t SequenceLength(unsigned char lead) {
    if (lead >= 0xC2 && lead <= 0xDF) return 2;
    if (lead >= 0xE0 && lead <= 0xEF) return 3;
    if (lead >= 0xF0 && lead <= 0xF4) return 4;
    return 0;
}

// The code point of the valid UTF-8 sequence of exactly `length` bytes at `bytes`, or -1 when
// they are not one: a lead byte of another length, a missing continuation, an overlong form,
// a surrogate or a code point past U+10FFFF.
int32_t DecodeSequence(const unsigned char* bytes, ptrdiff_t length) {
    if (SequenceLength(bytes[0]) != length) return -1;
    uint32_t code = bytes[0] & (0x7F >> length);
    for (ptrdiff_t i = 1; i < length; ++i) {
        if (!IsContinuation(bytes[i])) return -1;
        code = code << 6 | (bytes[i] & 0x3F);
    }
    constexpr uint32_t smallest[] = {0, 0, 0x80, 0x800, 0x10000};
    if (code < smallest[length] || (code >= 0xD800 && code <= 0xDFFF) || code > 0x10FFFF) {
        return -1;
    }
    return static_cast<int32_t>(code);
}

bool IsWordCodePoint(uint32_t code) {
    const CodePointRange* after =
        std::upper_bound(std::begin(wordRanges), std::end(wordRanges), code,
                         [](uint32_t c, const CodePointRange& range) { return c < range.first; });
    return after != std::begin(wordRanges) && code <= after[-1].last;
}

// A decoded character is a word character by the table of ranges; bytes that form no valid
// sequence count as a letter.
bool WordCharacter(int32_t code) {
    return code < 0 || IsWordCodePoint(static_cast<uint32_t>(code));
}

}  // namespace

bool WordCharacterBeforeBeyondAscii(const char* start, const char* position) {
    const auto* first = reinterpret_cast<const unsigned char*>(start);
    const auto* at = reinterpret_cast<const unsigned char*>(position);
    // The lead byte is the nearest byte before the continuations, at most three of them back.
    const unsigned char* lead = at - 1;
    while (lead > first && at - lead < 4 && IsContinuation(*lead)) --lead;
    return WordCharacter(DecodeSequence(lead, at - lead));
}

bool WordCharacterAtBeyondAscii(const char* position, const char* end) {
    const ptrdiff_t length = SequenceLength(static_cast<unsigned char>(position[0]));
    if (length == 0 || length > end - position) return true;
    return WordCharacter(DecodeSequence(reinterpret_cast<const unsigned char*>(position), length));
}
