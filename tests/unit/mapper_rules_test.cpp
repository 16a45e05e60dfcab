/*
 * Checks how the text of a mapper becomes numbered pairs of search text and replacement, in the
 * .n2n and the tab-separated format. Two helpers loop over a reader until it reports the end or a
 * corrupt rule and write down what they got, so a case is just a mapper and the expected string.
 * The .n2n cases run twice, through RuleReader and through ReadMapperRule, which must agree. The
 * last tests cover the character-set skips.
 */
#include "engine/mapper_rules.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <string>
#include <vector>

#include "test_names.h"

namespace {

// Reads every rule of `mapper` (the bytes up to its size, then a NUL) and writes them down as
// "1[first|second]", ending with "end" or "corrupt 2 [first" for an incomplete rule 2.
std::string ReadAllRules(const std::string& mapper) {
    std::vector<char> text(mapper.begin(), mapper.end());
    text.push_back('\0');
    const char* cursor = text.data();
    // RuleReader counts in this variable, which outlives the call, so it must be 0 before each
    // mapper for the numbers to begin at 1.
    ruleNumber = 0;
    std::string rules;
    for (;;) {
        // Set afresh for each rule, so that a text left from the rule before cannot pass for one
        // just read.
        ptrdiff_t firstLength = -1, secondLength = -1;
        const char* firstStart = nullptr;
        const char* secondStart = nullptr;
        RuleResult result = RuleReader(firstLength, firstStart, secondLength, secondStart, cursor);
        if (result == EndOfRules) {
            EXPECT_EQ(*cursor, '\0');
            EXPECT_EQ(firstStart, nullptr);
            return rules + "end";
        }
        std::string first(firstStart, firstLength);
        if (result == CorruptRule) {
            EXPECT_EQ(secondStart, nullptr);
            return rules + "corrupt " + std::to_string(ruleNumber) + " [" + first;
        }
        rules += std::to_string(ruleNumber) + "[" + first + "|" +
                 std::string(secondStart, secondLength) + "]";
    }
}

struct ReaderCase {
    const char* name;
    std::string mapper;
    std::string rules;
};

// A line that begins with a space is a comment. Blank lines may stand inside a rule but a comment
// may not: a, a comment, then b gives corrupt rule 1. Trailing spaces are dropped, trailing tabs
// kept.
const ReaderCase readerCases[] = {
    {"empty text", "", "end"},
    {"only comments and blank lines", " one\r\n   \n\n two\r", "end"},
    {"only line breaks", "\r\r\r\n\n", "end"},
    {"breaks and a comment before the first rule", "\r\n\n note\nab\ncd", "1[ab|cd]end"},
    {"last line without a line break", "a\nb", "1[a|b]end"},
    {"every kind of line end", "a\r\nb\rc\nd\r\n\n\re\nf\n", "1[a|b]2[c|d]3[e|f]end"},
    {"blank lines inside a rule", "a\n\n\r\n\nb\n", "1[a|b]end"},
    {"comments between rules", "a\nb\n between\nc\nd", "1[a|b]2[c|d]end"},
    {"comment inside a rule", "a\n comment\nb\n", "corrupt 1 [a"},
    {"line of spaces inside a rule", "a\nb\nc\n   \nd\n", "1[a|b]corrupt 2 [c"},
    {"odd number of rule lines", "a\nb\nc\n", "1[a|b]corrupt 2 [c"},
    {"NUL ends the text", std::string("a\nb\nc\0d\ne\n", 11), "1[a|b]corrupt 2 [c"},
    {"NUL right after a rule", std::string("a\nb\0c\nd", 7), "1[a|b]end"},
    {"trailing spaces dropped, tabs kept", "ab  \ncd\t  \n", "1[ab|cd\t]end"},
    {"inner spaces kept", "a b\nc  d", "1[a b|c  d]end"},
    {"a tab does not start a comment", "\tx\ny", "1[\tx|y]end"},
    {"single-byte lines", "x\ny\nz\nw", "1[x|y]2[z|w]end"},
    {"no line breaks at all", "abcdef", "corrupt 1 [abcdef"},
};

class RuleReaderTable : public testing::TestWithParam<ReaderCase> {};

TEST_P(RuleReaderTable, ReadsTheRules) {
    EXPECT_EQ(ReadAllRules(GetParam().mapper), GetParam().rules);
}

INSTANTIATE_TEST_SUITE_P(Mappers, RuleReaderTable, testing::ValuesIn(readerCases),
                         DescriptionAsName());

TEST(RuleReader, MegabyteLines) {
    const std::string longLine(1 << 20, 'x');
    const std::string spaces(1 << 20, ' ');
    // The spaces after a are trailing and go, leaving a second text of one byte, while the first
    // keeps all its 1048576 bytes.
    EXPECT_EQ(ReadAllRules(longLine + "\n" + "a" + spaces + "\n"), "1[" + longLine + "|a]end");
}

TEST(RuleReader, CorruptRuleLeavesCursorOnTheComment) {
    const char text[] = "a\n comment\nb";
    const char* cursor = text;
    ptrdiff_t firstLength = 0, secondLength = 0;
    const char* firstStart = nullptr;
    const char* secondStart = nullptr;
    ruleNumber = 0;
    EXPECT_EQ(RuleReader(firstLength, firstStart, secondLength, secondStart, cursor), CorruptRule);
    // The cursor rests on the space that opens the comment, and the incomplete rule has been
    // counted.
    EXPECT_EQ(cursor, text + 2);
    EXPECT_EQ(ruleNumber, 1);
}

// Reads every rule of `mapper` in `format` through the one entry point that every reader of
// rules calls, and writes them down as ReadAllRules does.
std::string ReadAllRulesAs(MapperFormat format, const std::string& mapper) {
    std::vector<char> text(mapper.begin(), mapper.end());
    text.push_back('\0');
    // ruleNumber is not reset here as in ReadAllRules; the cases still expect numbers from 1, so
    // starting the count is left to the calls on the source.
    MapperSource source;
    EXPECT_TRUE(OpenMapperSource(source, format, text.data()));
    const char* cursor = FirstRuleCursor(source);
    std::string rules;
    for (;;) {
        SearchLine first = {nullptr, -1}, second = {nullptr, -1};
        RuleResult result = ReadMapperRule(source, cursor, first, second);
        if (result == EndOfRules) {
            EXPECT_EQ(*cursor, '\0');
            return rules + "end";
        }
        std::string firstText(first.start, first.length);
        if (result == CorruptRule) {
            return rules + "corrupt " + std::to_string(ruleNumber) + " [" + firstText;
        }
        rules += std::to_string(ruleNumber) + "[" + firstText + "|" +
                 std::string(second.start, second.length) + "]";
    }
}

const ReaderCase tsvCases[] = {
    {"empty text", "", "end"},
    {"one rule a line, the last without a line end", "cat\tdog\ncolour\tcolor",
     "1[cat|dog]2[colour|color]end"},
    {"escapes in both texts", "a\\tb\\\\\tc\\nd\\re\n", "1[a\tb\\|c\nd\re]end"},
    {"a backslash before another byte is itself", "C:\\Users\tD:\\x\\\n",
     "1[C:\\Users|D:\\x\\]end"},
    {"an escaped backslash before a t", "\\\\t\tx", "1[\\t|x]end"},
    {"leading and trailing spaces are text", "  a \t b  \n", "1[  a | b  ]end"},
    {"an empty replacement", "cat\t\ndog\t", "1[cat|]2[dog|]end"},
    {"only the first tab splits", "a\tb\tc\t\n", "1[a|b\tc\t]end"},
    {"comments and empty lines are skipped", "# note\n\n\r\na\tb\n#\tx\n\nc\td\n",
     "1[a|b]2[c|d]end"},
    {"CR LF line ends", "a\tb\r\nc\td\r\n", "1[a|b]2[c|d]end"},
    {"a CR not before an LF is text", "a\tb\rc\td\r", "1[a|b\rc\td\r]end"},
    {"a space does not start a comment", " x\ty\n", "1[ x|y]end"},
    {"a line without a tab is corrupt", "a\tb\nloose\nc\td\n", "1[a|b]corrupt 2 [loose"},
    {"an empty search text is corrupt", "a\tb\n\tc\n", "1[a|b]corrupt 2 ["},
    {"NUL ends the text", std::string("a\tb\nc\0\td\n", 9), "1[a|b]corrupt 2 [c"},
    {"a byte-order mark is skipped",
     "\xEF\xBB\xBF"
     "cat\tdog\n",
     "1[cat|dog]end"},
    {"an options line is a comment", "#kestrova: word ignore-case\ncat\tdog\n", "1[cat|dog]end"},
};

// Sharing RuleReaderTable would run both tables through both readers, since an instantiation
// applies to all tests of its fixture.
class TsvReaderTable : public testing::TestWithParam<ReaderCase> {};

TEST_P(TsvReaderTable, ReadsTheRules) {
    EXPECT_EQ(ReadAllRulesAs(MapperFormat::Tsv, GetParam().mapper), GetParam().rules);
}

INSTANTIATE_TEST_SUITE_P(Mappers, TsvReaderTable, testing::ValuesIn(tsvCases), DescriptionAsName());

// The entry point reads .n2n as RuleReader does, past a byte-order mark and an options line.
TEST(ReadMapperRule, ReadsN2nAsTheRuleReaderDoes) {
    for (const ReaderCase& c : readerCases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ReadAllRulesAs(MapperFormat::N2n, c.mapper), c.rules);
    }
    // The options line begins with a space and so reads as a comment, but only once the mark
    // before it is skipped; otherwise it would be taken for rule text.
    EXPECT_EQ(ReadAllRulesAs(MapperFormat::N2n, "\xEF\xBB\xBF kestrova: word\ncat\ndog\n"),
              "1[cat|dog]end");
    // A mark anywhere but at the very start is text.
    EXPECT_EQ(ReadAllRulesAs(MapperFormat::N2n, "a\n\xEF\xBB\xBF"), "1[a|\xEF\xBB\xBF]end");
}

// Each decoded text stands where its bytes stand, so its place tells its line of the file.
TEST(ReadMapperRule, TellsWhereEachTsvTextStands) {
    const char text[] = "\xEF\xBB\xBF# note\na\\tb\tc\n\n\\\\x\t\n";
    MapperSource source;
    ASSERT_TRUE(OpenMapperSource(source, MapperFormat::Tsv, text));
    const char* cursor = FirstRuleCursor(source);
    SearchLine first, second;
    ASSERT_EQ(ReadMapperRule(source, cursor, first, second), RuleFound);
    EXPECT_EQ(PlaceInMapper(source, first.start), text + 10);
    // The escape at offsets 11 and 12 decodes to one byte, yet the second text is still placed at
    // 15, where c stands in the undecoded mapper.
    EXPECT_EQ(PlaceInMapper(source, second.start), text + 15);
    ASSERT_EQ(ReadMapperRule(source, cursor, first, second), RuleFound);
    EXPECT_EQ(PlaceInMapper(source, first.start), text + 18);
    // An empty text has a place too: the line feed at 22, right after the tab.
    EXPECT_EQ(PlaceInMapper(source, second.start), text + 22);
    EXPECT_EQ(second.length, 0);
    EXPECT_EQ(ReadMapperRule(source, cursor, first, second), EndOfRules);
}

TEST(CharSet, MembershipExcludesNul) {
    EXPECT_EQ(InCharSet("\r\n", '\n'), 1);
    EXPECT_EQ(InCharSet("\r\n", 'a'), 0);
    // NUL is no member although it closes the set's own string, so a skip over members stops at
    // the end of the text.
    EXPECT_EQ(InCharSet("\r\n", '\0'), 0);
    EXPECT_EQ(InCharSet("", 'a'), 0);
}

TEST(CharSet, SkipsAndCopiesWithoutTerminating) {
    const char text[] = "\r\n\nabc\rd";
    char copy[8];
    // The filler lets the check on *dest show that no closing NUL was written after the copy.
    std::fill(std::begin(copy), std::end(copy), '#');
    char* dest = copy;
    const char* cursor = text;

    // dest is passed by address and moves past the copied bytes, so the next call goes on where
    // this one stopped: 3 bytes, then 3 more.
    SkipCharSet(cursor, "\r\n", &dest);
    EXPECT_EQ(cursor, text + 3);
    SkipToCharSet(cursor, "\r\n", &dest);
    EXPECT_EQ(cursor, text + 6);
    EXPECT_EQ(std::string(copy, dest), "\r\n\nabc");
    EXPECT_EQ(*dest, '#');

    cursor = text + 7;
    // No line break follows d, so only the NUL can stop this skip, and the next one must not move
    // past it.
    SkipToCharSet(cursor, "\r\n");
    EXPECT_EQ(*cursor, '\0');
    SkipCharSet(cursor, "\r\n");
    EXPECT_EQ(*cursor, '\0');
}

}  // namespace
