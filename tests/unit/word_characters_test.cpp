#include "engine/word_characters.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "test_names.h"

namespace {

// A position in a text, and what stands on either side of it.
struct PositionCase {
    const char* name;
    std::string text;
    ptrdiff_t position;
    bool wordBefore;
    bool wordAt;
};

const PositionCase positionCases[] = {
    {"between ASCII letters", "ab", 1, true, true},
    {"between a digit and an underscore", "1_", 1, true, true},
    {"between a space and a hyphen", " -", 1, false, false},
    {"at the start, nothing before", "a", 0, false, true},
    {"at the end, nothing after", "a", 1, true, false},
    {"before and after e acute in UTF-8", "caf\xC3\xA9", 3, true, true},
    {"after e acute in UTF-8", "\xC3\xA9-", 2, true, false},
    {"after an opening curly quote", "\xE2\x80\x9Cw", 3, false, true},
    {"before a closing curly quote", "w\xE2\x80\x9D", 1, true, false},
    {"after a closing curly quote at the end", "\xE2\x80\x9D", 3, false, false},
    {"between CJK letters", "\xE6\xBC\xA2\xE5\xAD\x97", 3, true, true},
    {"before a combining acute accent", "e\xCC\x81", 1, true, false},
    {"after a combining acute accent", "e\xCC\x81", 3, false, false},
    {"a digit outside ASCII after the multiplication sign", "\xC3\x97\xD9\xA3", 2, false, true},
    {"a letter of four bytes before an emoji", "\xF0\x9D\x91\xA5\xF0\x9F\x98\x80", 4, true, false},
    {"a byte of a single-byte code page before a space", "caf\xE9 ", 4, true, false},
    {"a byte of a single-byte code page after a letter", "caf\xE9", 3, true, true},
    {"a lone continuation byte", "\x80", 0, false, true},
    {"after an overlong form", "\xC0\xAF", 2, true, false},
    {"after an encoded surrogate", "\xED\xA0\x80", 3, true, false},
    {"a curly quote cut off by the end", "\xE2\x80", 0, false, true},
    {"a curly quote cut off by the start", "\x80\x9C", 2, true, false},
    {"a curly quote followed by a stray continuation", "\xE2\x80\x9D\x80", 0, false, false},
    {"after a stray continuation that follows a curly quote", "\xE2\x80\x9D\x80", 4, true, false},
    {"inside a curly quote", "\xE2\x80\x9C", 2, true, true},
};

class WordCharacters : public testing::TestWithParam<PositionCase> {};

TEST_P(WordCharacters, OnEitherSideOfAPosition) {
    const PositionCase& c = GetParam();
    // An exact-size copy, so that a read past either end is caught by the sanitizers.
    const std::vector<char> bytes(c.text.begin(), c.text.end());
    const char* start = bytes.data();
    const char* end = start + bytes.size();
    EXPECT_EQ(WordCharacterBefore(start, start + c.position), c.wordBefore);
    EXPECT_EQ(WordCharacterAt(start + c.position, end), c.wordAt);
}

INSTANTIATE_TEST_SUITE_P(Positions, WordCharacters, testing::ValuesIn(positionCases),
                         DescriptionAsName());

}  // namespace
