/*
 * Checks three steps of linting a mapper: telling from its bytes whether it is text, marked UTF-8
 * or UTF-16; turning a position into an editor's line number; and reading both sides of the rules
 * with their lines and shadows. For the last, Checked flattens the result into one string, so that
 * a single comparison covers texts, lines, shadows and the corrupt rule.
 */
#include "lint/mapper_lint.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "test_names.h"

namespace {

using namespace std::string_literals;

struct StartCase {
    const char* name;
    std::string bytes;
    MapperStart start;
};

// The UTF-8 mark is a literal of its own where cat follows, because the c would be read as another
// hex digit of \xBF.
const StartCase startCases[] = {
    {"empty file", "", MapperStart::Text},
    {"plain rules", "cat\ndog\n", MapperStart::Text},
    {"one byte", "a", MapperStart::Text},
    {"UTF-8 mark",
     "\xEF\xBB\xBF"
     "cat\ndog\n",
     MapperStart::Utf8Mark},
    {"part of a UTF-8 mark", "\xEF\xBB", MapperStart::Text},
    {"UTF-16 little-endian mark", "\xFF\xFE", MapperStart::Utf16},
    {"UTF-16 big-endian mark", "\xFE\xFF\0c"s, MapperStart::Utf16},
    {"little-endian without a mark", "c\0a\0t\0\n\0d\0o\0g\0\n\0"s, MapperStart::Utf16},
    {"big-endian without a mark", "\0c\0a\0t\0\n\0d\0o\0g\0\n"s, MapperStart::Utf16},
    {"one little-endian character", "a\0"s, MapperStart::Utf16},
    {"a NUL beside only the first byte", "a\0bc"s, MapperStart::Text},
    {"text ending at a NUL after its rules", "cat\ndog\n\0\0\0\0"s, MapperStart::Text},
    {"nothing but NULs", "\0\0\0\0"s, MapperStart::Text},
};

class MapperStartTable : public testing::TestWithParam<StartCase> {};

TEST_P(MapperStartTable, TellsHowTheBytesBegin) {
    const std::string& bytes = GetParam().bytes;
    EXPECT_EQ(ClassifyMapperStart(bytes.data(), static_cast<ptrdiff_t>(bytes.size())),
              GetParam().start);
}

INSTANTIATE_TEST_SUITE_P(Files, MapperStartTable, testing::ValuesIn(startCases),
                         DescriptionAsName());

// The eight characters of UTF-16 with a NUL beside each byte, then a character without one.
TEST(MapperStart, LooksAtTheFirstEightCharacters) {
    std::string bytes;
    // The first s suffix leaves out the literal's closing NUL, the second makes a string of one
    // NUL; the result is 16 bytes with a NUL at each odd index.
    for (char c : "abcdefgh"s) bytes += c + "\0"s;
    EXPECT_EQ(ClassifyMapperStart(bytes.data(), 16), MapperStart::Utf16);
    bytes[15] = 'x';
    EXPECT_EQ(ClassifyMapperStart(bytes.data(), 16), MapperStart::Text);
    bytes[15] = '\0';
    bytes += "\x10\x04";
    EXPECT_EQ(ClassifyMapperStart(bytes.data(), 18), MapperStart::Utf16);
}

TEST(LineCounter, CountsLinesAsAnEditorDoes) {
    const char text[] = "a\r\nb\rc\nd\n\n\r\r\ne \r\n\r";
    // Each letter with the line that it stands on; a position between CR and LF is still on
    // the line that they end, and the end of the text on the line after the last CR.
    const std::vector<std::pair<char, int>> letters = {{'a', 1}, {'\n', 1}, {'b', 2},  {'c', 3},
                                                       {'d', 4}, {'e', 8},  {'\0', 10}};
    LineCounter counter(text);
    // The position only moves forward, so the letters must be listed in the order of the text; the
    // last entry stops at the literal's closing NUL.
    const char* position = text;
    for (const auto& [letter, line] : letters) {
        while (*position != letter) ++position;
        SCOPED_TRACE(position - text);
        EXPECT_EQ(counter.LineOf(position), line);
        EXPECT_EQ(counter.LineOf(position), line);  // asked again, the same
    }
}

// What --check reads of a mapper, written down: each rule as "first@line|second@line", a
// shadow as ">k" after its side, then "corrupt k@line" when a rule is corrupt.
std::string Checked(const RuleOptions& options, const std::string& mapper) {
    CheckedRules rules;
    // True is expected for a corrupt mapper too: that is told through rules.corrupt, and the rules
    // before it are kept.
    EXPECT_TRUE(ReadCheckedRules(rules, options, mapper.c_str()));
    std::string text;
    auto side = [](const RuleLines& lines, ptrdiff_t rule) {
        std::string written = std::string(lines.texts[rule].start, lines.texts[rule].length) + "@" +
                              std::to_string(lines.numbers[rule]);
        // Shadows are held as indexes from 0, negative for none, and written from 1: cats in rule
        // 2 gets >1 because cat of rule 1 stands at its start.
        if (lines.shadows[rule] >= 0) written += ">" + std::to_string(lines.shadows[rule] + 1);
        return written;
    };
    for (ptrdiff_t rule = 0; rule < rules.count; ++rule) {
        text += side(rules.firstLines, rule) + "|" + side(rules.secondLines, rule) + " ";
    }
    if (rules.corrupt.rule != 0) {
        text += "corrupt " + std::to_string(rules.corrupt.rule) + "@" +
                std::to_string(rules.corrupt.line);
    }
    return text;
}

const RuleOptions n2n{Direction::Forward};
const RuleOptions tsv{Direction::Forward, false, false, false, MapperFormat::Tsv};

struct CheckedCase {
    const char* name;
    RuleOptions options;
    std::string mapper;
    std::string checked;
};

const CheckedCase checkedCases[] = {
    {"n2n after a byte-order mark", n2n,
     "\xEF\xBB\xBF"
     "cat\ndog\ncats\nx\n",
     "cat@1|dog@2 cats@3>1|x@4 "},
    {"tsv with comments, blank lines and CR LF", tsv,
     "#kestrova: word\r\n\r\ncat\tdog\r\n# note\ncats\tdo\r\n", "cat@3|dog@3 cats@5>1|do@5 "},
    {"tsv texts decoded, their lines kept", tsv,
     "\xEF\xBB\xBF"
     "a\\tb\tc\n\na\tb\\n\n",
     "a\tb@1|c@1 a@3|b\n@3 "},
    {"tsv: an empty second text has no shadow", tsv, "a\t\nb\t\nab\tc\n",
     "a@1|@1 b@2|@2 ab@3>1|c@3 "},
    {"tsv: a line without a tab by its number and line", tsv, "a\tb\n\n# c\nloose\nd\te\n",
     "a@1|b@1 corrupt 2@4"},
    {"tsv: an empty search text", tsv, "a\tb\r\n\tc\r\n", "a@1|b@1 corrupt 2@2"},
};

class CheckedRulesTable : public testing::TestWithParam<CheckedCase> {};

TEST_P(CheckedRulesTable, ReadsBothSidesWithTheirLines) {
    EXPECT_EQ(Checked(GetParam().options, GetParam().mapper), GetParam().checked);
}

INSTANTIATE_TEST_SUITE_P(Mappers, CheckedRulesTable, testing::ValuesIn(checkedCases),
                         DescriptionAsName());

}  // namespace
