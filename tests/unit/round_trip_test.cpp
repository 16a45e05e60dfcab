// The round-trip search against an independent brute force: every text of up to four bytes
// over the rules' bytes and a byte of none, run through the literal engine both ways; a text
// that holds a second line (Reverse exchanges something in it) is not asked about. Both must
// agree on whether a text fails to come back, and on the length of the shortest.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "lint/round_trip.h"
#include "lint/round_trip_states.h"
#include "support/engine_runs.h"
#include "test_names.h"

namespace {

struct RoundTripCase {
    const char* name;
    std::string mapper;
    bool comesBack;
    std::string counterexample;  // the one the search reports, where it fails
    bool proved;                 // whether the rules alone show that it comes back
};

const RoundTripCase roundTripCases[] = {
    {"a transliteration with distinct second lines", "\xCE\xB1\na\n\xCE\xB2\nb\n", true, "", true},
    {"a swap of whole lines", "cat\ndog\nmouse\nrat\n", true, "", true},
    {"two rules share a second line", "x\nz\ny\nz\n", false, "y", false},
    {"neighbours join into another rule's second line", "z\nab\nx\na\ny\nb\n", false, "xy", false},
    {"a rule hidden in Reverse only", "p\nQ\nr\nQS\n", false, "r", false},
    {"a replacement that begins with a byte Forward copies", "ab\nc\n", true, "", true},
    {"a copied byte joins a replacement into a second line", "c\nbd\na\nb\n", false, "ad", false},
    {"copied bytes on both sides of a replacement make another second line", "a\nb\nx\ncbd\n",
     false, "cad", false},
    // Rule 1's second line ends rule 2's, so rule 2's line could start in copied bytes and run
    // into rule 1's replacement; but Forward never leaves an "a" as it is. The proof does not
    // look at which bytes Forward copies.
    {"a line that could run into a replacement from a byte never copied", "a\nb\nc\nab\n", true, "",
     false},
};

// The shortest text of up to `longest` bytes of `alphabet` that `fails`; empty where none.
std::string ShortestFailing(const std::string& alphabet, size_t longest,
                            const std::function<bool(const std::string&)>& fails) {
    std::vector<std::string> texts{""};
    for (size_t length = 1; length <= longest; ++length) {
        std::vector<std::string> longer;
        for (const std::string& text : texts) {
            for (char c : alphabet) longer.push_back(text + c);
        }
        for (const std::string& text : longer) {
            if (fails(text)) return text;
        }
        texts = std::move(longer);
    }
    return "";
}

// The shortest text that does not come back, by the literal engine over every text of up to
// `longest` bytes of `alphabet`; empty where none.
std::string BruteForce(const std::string& mapper, const std::string& alphabet, size_t longest) {
    return ShortestFailing(alphabet, longest, [&mapper](const std::string& text) {
        if (RunEngine(LiteralEngine(), reverse, mapper, text).exchanges > 0) return false;
        const std::string there = RunEngine(LiteralEngine(), forward, mapper, text).output;
        return RunEngine(LiteralEngine(), reverse, mapper, there).output != text;
    });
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
    bool proved = false;
    ASSERT_TRUE(ProveRoundTrip(c.mapper.c_str(), {Direction::Forward}, proved));
    EXPECT_EQ(proved, c.proved);
    RoundTripDecision decision;
    ASSERT_TRUE(DecideRoundTrip(c.mapper.c_str(), {Direction::Forward}, decision));
    EXPECT_EQ(decision.answer, c.comesBack ? RoundTripAnswer::Proved : RoundTripAnswer::Fails);
    if (!c.comesBack) {
        EXPECT_EQ(static_cast<size_t>(decision.textLength), brute.size());
    }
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

// Leftmost and first in file order, as both directions rewrite: at each position the first
// rule whose line (the first, or the second for Reverse) is there; else the byte stays.
struct Pair {
    std::string first, second;
};

std::string Rewrite(const std::vector<Pair>& rules, bool reverse, const std::string& text,
                    int& exchanges) {
    std::string out;
    exchanges = 0;
    for (size_t at = 0; at < text.size();) {
        const Pair* found = nullptr;
        for (const Pair& rule : rules) {
            const std::string& line = reverse ? rule.second : rule.first;
            if (text.compare(at, line.size(), line) == 0) {
                found = &rule;
                break;
            }
        }
        if (found == nullptr) {
            out += text[at++];
            continue;
        }
        out += reverse ? found->first : found->second;
        at += (reverse ? found->second : found->first).size();
        ++exchanges;
    }
    return out;
}

// The length of the shortest text of up to `longest` bytes of `alphabet` that holds no second
// line and does not come back, or 0.
size_t ShortestFailure(const std::vector<Pair>& rules, const std::string& alphabet,
                       size_t longest) {
    return ShortestFailing(alphabet, longest,
                           [&rules](const std::string& text) {
                               int exchanges = 0;
                               Rewrite(rules, true, text, exchanges);
                               if (exchanges > 0) return false;
                               const std::string there = Rewrite(rules, false, text, exchanges);
                               return Rewrite(rules, true, there, exchanges) != text;
                           })
        .size();
}

// Random mappers of a few short rules over three letters: wherever the proof holds, no text
// of up to six bytes fails; wherever a text fails, the search finds one as short.
TEST(RoundTrip, ProofAndSearchAgreeWithEveryShortTextOfRandomMappers) {
    uint32_t seed = 12345;
    auto next = [&seed](uint32_t below) {
        seed = seed * 1103515245u + 12345u;
        return (seed >> 16) % below;
    };
    auto line = [&next] {
        std::string text;
        for (uint32_t n = 1 + next(3); n > 0; --n) text += static_cast<char>('a' + next(3));
        return text;
    };
    int provedCount = 0, failedCount = 0;
    for (int round = 0; round < 400; ++round) {
        std::vector<Pair> rules;
        std::string mapper;
        for (uint32_t n = 1 + next(3); n > 0; --n) {
            rules.push_back({line(), line()});
            mapper += rules.back().first + "\n" + rules.back().second + "\n";
        }
        SCOPED_TRACE(mapper);
        bool proved = false;
        ASSERT_TRUE(ProveRoundTrip(mapper.c_str(), {Direction::Forward}, proved));
        const size_t shortest = ShortestFailure(rules, "abc~", 6);
        if (proved) {
            ++provedCount;
            EXPECT_EQ(shortest, 0u);
        }
        // The decision over every state answers for texts of any length: a failure of up to six
        // bytes is found as short, and a longer one it names must fail too.
        RoundTripDecision decision;
        ASSERT_TRUE(DecideRoundTrip(mapper.c_str(), {Direction::Forward}, decision));
        ASSERT_NE(decision.answer, RoundTripAnswer::TooLarge);
        if (decision.answer == RoundTripAnswer::Fails) {
            const std::string text(decision.text.Data(), static_cast<size_t>(decision.textLength));
            int exchanges = 0;
            Rewrite(rules, true, text, exchanges);
            EXPECT_EQ(exchanges, 0) << text;
            const std::string there = Rewrite(rules, false, text, exchanges);
            EXPECT_NE(Rewrite(rules, true, there, exchanges), text);
            if (shortest != 0) {
                EXPECT_EQ(text.size(), shortest);
            } else {
                EXPECT_GT(text.size(), 6u);
            }
        } else {
            EXPECT_EQ(shortest, 0u);
        }
        if (shortest == 0) continue;
        ++failedCount;
        RoundTripSearch search;
        ASSERT_TRUE(SearchRoundTrip(mapper.c_str(), {Direction::Forward}, search));
        ASSERT_TRUE(search.found);
        EXPECT_EQ(static_cast<size_t>(search.textLength), shortest);
    }
    // Both answers come up often enough for the comparison to mean something.
    EXPECT_GT(provedCount, 40);
    EXPECT_GT(failedCount, 40);
}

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
