// The round-trip search against an independent brute force: every text of up to four bytes
// over the rules' bytes and a byte of none, run through the literal engine both ways; a text
// that holds a second line (Reverse exchanges something in it) is not asked about. Both must
// agree on whether a text fails to come back, and on the length of the shortest.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "lint/round_trip.h"
#include "support/engine_runs.h"
#include "test_names.h"

namespace {

struct RoundTripCase {
    const char* name;
    std::string mapper;
    bool comesBack;
    std::string counterexample;  // the one the search reports, where it fails
};

const RoundTripCase roundTripCases[] = {
    {"a transliteration with distinct second lines", "\xCE\xB1\na\n\xCE\xB2\nb\n", true, ""},
    {"a swap of whole lines", "cat\ndog\nmouse\nrat\n", true, ""},
    {"two rules share a second line", "x\nz\ny\nz\n", false, "y"},
    {"neighbours join into another rule's second line", "z\nab\nx\na\ny\nb\n", false, "xy"},
    {"a rule hidden in Reverse only", "p\nQ\nr\nQS\n", false, "r"},
    {"a replacement that begins with a byte Forward copies", "ab\nc\n", true, ""},
    {"a copied byte joins a replacement into a second line", "c\nbd\na\nb\n", false, "ad"},
};

// The shortest text that does not come back, by the literal engine over every text of up to
// `longest` bytes of `alphabet`; empty where none.
std::string BruteForce(const std::string& mapper, const std::string& alphabet, size_t longest) {
    std::vector<std::string> texts{""};
    for (size_t length = 1; length <= longest; ++length) {
        std::vector<std::string> longer;
        for (const std::string& text : texts) {
            for (char c : alphabet) longer.push_back(text + c);
        }
        for (const std::string& text : longer) {
            if (RunEngine(LiteralEngine(), reverse, mapper, text).exchanges > 0) continue;
            const std::string there = RunEngine(LiteralEngine(), forward, mapper, text).output;
            if (RunEngine(LiteralEngine(), reverse, mapper, there).output != text) return text;
        }
        texts = std::move(longer);
    }
    return "";
}

class RoundTrip : public testing::TestWithParam<RoundTripCase> {};

TEST_P(RoundTrip, AgreesWithTryingEveryShortText) {
    const RoundTripCase& c = GetParam();
    RoundTripSearch search;
    ASSERT_TRUE(SearchRoundTrip(c.mapper.c_str(), {Direction::Forward}, search));
    std::set<char> bytes(c.mapper.begin(), c.mapper.end());
    bytes.erase('\n');
    std::string alphabet(bytes.begin(), bytes.end());
    alphabet += '~';
    const size_t longest = 4;
    ASSERT_GE(search.piecesSearched, static_cast<int>(longest));
    const std::string brute = BruteForce(c.mapper, alphabet, longest);
    EXPECT_EQ(search.found, !brute.empty());
    EXPECT_EQ(search.found, !c.comesBack);
    if (search.found) {
        const std::string text(search.text.Data(), static_cast<size_t>(search.textLength));
        EXPECT_EQ(text.size(), brute.size());
        EXPECT_EQ(text, c.counterexample);
        const std::string back(search.back.Data(), static_cast<size_t>(search.backLength));
        EXPECT_NE(back, text);
        EXPECT_LE(search.firstDifference, search.textLength);
    }
}

INSTANTIATE_TEST_SUITE_P(Mappers, RoundTrip, testing::ValuesIn(roundTripCases),
                         DescriptionAsName());

TEST(RoundTrip, NamesTheRulesOfEachWay) {
    RoundTripSearch search;
    ASSERT_TRUE(SearchRoundTrip("z\nab\nx\na\ny\nb\n", {Direction::Forward}, search));
    ASSERT_TRUE(search.found);
    EXPECT_EQ(std::string(search.there.Data(), static_cast<size_t>(search.thereLength)), "ab");
    EXPECT_EQ(std::string(search.back.Data(), static_cast<size_t>(search.backLength)), "z");
    EXPECT_EQ(search.firstDifference, 0);
    EXPECT_EQ(search.forwardRules[0], 1u);
    EXPECT_EQ(search.forwardRules[1], 2u);
    EXPECT_EQ(search.forwardRules[2], noRuleNamed);
    EXPECT_EQ(search.reverseRules[0], 0u);
    EXPECT_EQ(search.reverseRules[1], noRuleNamed);
}

TEST(RoundTrip, TellsTheSecondLinesThatForwardLeaves) {
    HeapArray<bool> copied;
    ptrdiff_t count = 0;
    ASSERT_TRUE(
        FindCopiedSecondLines("colour\ncolor\ncolor\nhue\n", {Direction::Forward}, copied, count));
    ASSERT_EQ(count, 2);
    // "color" is rule 2's first line, which Forward rewrites; no rule touches "hue", which
    // Reverse would turn into "color" wherever a text holds it.
    EXPECT_FALSE(copied[0]);
    EXPECT_TRUE(copied[1]);
}

}  // namespace
