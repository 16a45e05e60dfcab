// The rules that never fire, as FindShadows finds them, against their definition: a rule whose
// search line begins with an earlier rule's line, or equals it, never fires, and its shadow is
// the earliest such rule. The same decision serves kestrova-cli's --check, the matcher's trie
// and the start groups; each is checked against the definition here.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "engine/rule_matcher.h"
#include "lint/mapper_lint.h"
#include "support/engine_runs.h"
#include "test_names.h"

namespace {

using namespace std::string_literals;

// The definition, every pair compared: for each line the first line before it that begins it
// or equals it, or -1.
std::vector<ptrdiff_t> ShadowsByDefinition(const SearchLine* lines, ptrdiff_t count) {
    std::vector<ptrdiff_t> shadows(static_cast<size_t>(count), -1);
    for (ptrdiff_t r = 0; r < count; ++r) {
        for (ptrdiff_t j = 0; j < r && shadows[r] < 0; ++j) {
            if (lines[j].length <= lines[r].length &&
                std::memcmp(lines[j].start, lines[r].start, static_cast<size_t>(lines[j].length)) ==
                    0) {
                shadows[r] = j;
            }
        }
    }
    return shadows;
}

std::vector<SearchLine> LinesOf(const std::vector<std::string>& texts) {
    std::vector<SearchLine> lines;
    for (const std::string& text : texts) {
        lines.push_back({text.data(), static_cast<ptrdiff_t>(text.size())});
    }
    return lines;
}

std::vector<ptrdiff_t> Shadows(const std::vector<std::string>& texts) {
    std::vector<SearchLine> lines = LinesOf(texts);
    std::vector<ptrdiff_t> shadows(texts.size(), -2);
    EXPECT_TRUE(FindShadows(lines.data(), static_cast<ptrdiff_t>(lines.size()), shadows.data()));
    return shadows;
}

struct ShadowCase {
    const char* name;
    std::vector<std::string> lines;
    std::vector<ptrdiff_t> shadows;
};

const ShadowCase shadowCases[] = {
    {"no lines", {}, {}},
    {"a shorter line first", {"Mr", "Mrs"}, {-1, 0}},
    {"a shorter line after", {"Mrs", "Mr"}, {-1, -1}},
    {"equal lines", {"Mr", "Mr", "Mr"}, {-1, 0, 0}},
    {"the earliest of two, the shorter", {"M", "Mr", "Mrs"}, {-1, 0, 0}},
    {"the earliest of two, the longer", {"Mr", "M", "Mrs"}, {-1, -1, 0}},
    {"a later prefix among earlier ones", {"b", "a", "abc", "ab", "abcd"}, {-1, -1, 1, 1, 1}},
    {"a sibling ends the chain", {"ab", "ac", "abd", "a"}, {-1, -1, 0, -1}},
    {"back down the chain", {"x", "xy", "y", "xz", "xyz"}, {-1, 0, -1, 0, 0}},
    {"bytes above 127", {"\xC3\xA9", "e", "\xC3\xA9t", "\xC3"}, {-1, -1, 0, -1}},
};

class ShadowTable : public testing::TestWithParam<ShadowCase> {};

TEST_P(ShadowTable, FindsTheEarliestLineThatBeginsEach) {
    EXPECT_EQ(Shadows(GetParam().lines), GetParam().shadows);
}

INSTANTIATE_TEST_SUITE_P(Lines, ShadowTable, testing::ValuesIn(shadowCases), DescriptionAsName());

// Many short lines of two letters, so that most begin others, against every pair compared.
TEST(FindShadows, AgreesWithComparingEveryPair) {
    std::mt19937 random(11);
    auto below = [&](size_t n) { return std::uniform_int_distribution<size_t>(0, n - 1)(random); };
    std::vector<std::string> texts(2000);
    for (std::string& text : texts) {
        for (size_t n = 1 + below(6); n > 0; --n) text += "ab"[below(2)];
    }
    std::vector<SearchLine> lines = LinesOf(texts);
    EXPECT_EQ(Shadows(texts),
              ShadowsByDefinition(lines.data(), static_cast<ptrdiff_t>(lines.size())));
}

struct MapperCase {
    const char* name;
    std::string mapper;
    ptrdiff_t ruleCount;  // the complete rules, which alone are checked
};

const MapperCase mapperCases[] = {
    {"blank lines and comments between rules",
     "\r\n\nab\r\n\r\nx\n a comment\n\nabc\ny\r\n\r\na\nz\n", 3},
    {"equal lines", "ab\nx\nab\nx\nab\ny\n", 3},
    {"a line begun by two earlier lines", "a\nb\nab\nba\nabc\nbab\n", 3},
    {"the longer of two earlier lines first", "ab\nx\na\nxy\nabc\nxyz\n", 3},
    {"a long line", std::string(300, 'q') + "\nR\nqq\nS\n" + std::string(301, 'q') + "\nT\n", 3},
    {"a corrupt rule begun by earlier lines", "a\nx\nab\ny\nabc", 2},
    {"a corrupt rule cut by a comment", "ab\nx\nab\n a comment\nx\ny\n", 1},
    {"the sides differ", "of\nXY\noften\nX\n", 2},
    {"bytes above 127", "\xC3\xA9\nx\n\xC3\xA9t\ny\n\xC3\nz\n", 3},
    {"no rules", " only a comment\n", 0},
};

class NeverFiringTable : public testing::TestWithParam<MapperCase> {};

// The first match that a matcher of `list` finds in `target`, as its rule, or -1.
ptrdiff_t FirstMatchRule(const RuleMatcher& matcher, const RuleList& list,
                         const std::string& target) {
    MatchScan scan = StartMatchScan(matcher, target.data());
    FoundMatch found;
    while (!scan.finished) {
        if (ScanMatches(matcher, scan, target.data() + target.size(), &found, 1) == 0) continue;
        EXPECT_EQ(found.end - target.data(), list.searches[found.rule].length);
        return found.rule;
    }
    return -1;
}

// Each side of each mapper, as --check reads it: the shadows that it reports are the
// definition's; the matcher of that side, where it is the automaton and where the start groups
// hold the lines, finds in each line's own text the match of its shadow, or its own where it
// has none; and the start groups hold exactly the lines without a shadow.
TEST_P(NeverFiringTable, EveryUseAgreesWithTheDefinition) {
    CheckedRules rules;
    ASSERT_TRUE(ReadCheckedRules(rules, {Direction::Forward}, GetParam().mapper.c_str()));
    ASSERT_EQ(rules.count, GetParam().ruleCount);
    for (const RuleLines* side : {&rules.firstLines, &rules.secondLines}) {
        SCOPED_TRACE(side == &rules.firstLines ? "first lines" : "second lines");
        const std::vector<ptrdiff_t> expected =
            ShadowsByDefinition(side->texts.Data(), rules.count);
        EXPECT_EQ(std::vector<ptrdiff_t>(side->shadows.Data(), side->shadows.Data() + rules.count),
                  expected);

        RuleList list;
        ASSERT_TRUE(list.searches.Resize(static_cast<size_t>(rules.count)));
        std::copy(side->texts.Data(), side->texts.Data() + rules.count, list.searches.Data());
        list.count = rules.count;
        std::vector<uint32_t> withoutShadow;
        for (ptrdiff_t r = 0; r < rules.count; ++r) {
            if (expected[r] < 0) withoutShadow.push_back(static_cast<uint32_t>(r));
        }
        for (PrefilterChoice prefilter : {PrefilterChoice::None, PrefilterChoice::StartGroups}) {
            SCOPED_TRACE(prefilter == PrefilterChoice::None ? "automaton" : "start groups");
            RuleMatcher matcher;
            ASSERT_TRUE(BuildRuleMatcher(matcher, list, 1 << 20, prefilter));
            for (ptrdiff_t r = 0; r < rules.count; ++r) {
                const SearchLine& line = list.searches[r];
                EXPECT_EQ(FirstMatchRule(matcher, list, std::string(line.start, line.length)),
                          expected[r] < 0 ? r : expected[r])
                    << "rule " << r;
            }
            if (matcher.prefilter == PrefilterChoice::StartGroups) {
                const StartGroups& groups = matcher.startGroups;
                std::vector<uint32_t> held;
                for (int i = 0; i < groups.lineCount; ++i) held.push_back(groups.lines[i].rule);
                std::sort(held.begin(), held.end());
                EXPECT_EQ(held, withoutShadow);
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Mappers, NeverFiringTable, testing::ValuesIn(mapperCases),
                         DescriptionAsName());

// Under the matching options, a rule that FindShadows calls hidden never fires, and one that it
// does not fires somewhere: alone as the target, or right after a letter. Each rule writes its
// own number, so that the literal engine's output tells which fired.
TEST(FindShadows, UnderTheOptionsAgreesWithWhatFires) {
    // A curly quote is made of two pieces, too, which begin it as a line that starts with a
    // letter (a byte that is not UTF-8 alone) and end it as one that does not.
    const char* const pieces[] = {
        "a", "b", "A", "-", ".", "\xC3\xA9", "\xC3", "\xE2\x80\x9C", "\xE2", "\x80\x9C"};
    const RuleOptions optionSets[] = {{Direction::Forward, true, false, false},
                                      {Direction::Forward, false, true, false},
                                      {Direction::Forward, true, true, false}};
    std::mt19937 random(20261225);
    auto below = [&random](size_t n) {
        return std::uniform_int_distribution<size_t>(0, n - 1)(random);
    };
    int hiddenSeen = 0, firingSeen = 0;
    for (int round = 0; round < 400; ++round) {
        std::vector<std::string> texts;
        std::string mapper;
        for (size_t count = 1 + below(6); texts.size() < count;) {
            std::string line = below(3) == 0 && !texts.empty() ? texts[below(texts.size())] : "";
            for (size_t n = 1 + below(3); n > 0; --n) line += pieces[below(std::size(pieces))];
            mapper += line + "\n<" + std::to_string(texts.size()) + ">\n";
            texts.push_back(line);
        }
        const std::vector<SearchLine> lines = LinesOf(texts);
        for (const RuleOptions& options : optionSets) {
            std::vector<ptrdiff_t> shadows(texts.size(), -2);
            ASSERT_TRUE(FindShadows(lines.data(), static_cast<ptrdiff_t>(lines.size()),
                                    shadows.data(), options));
            for (size_t r = 0; r < texts.size(); ++r) {
                const std::string mark = "<" + std::to_string(r) + ">";
                bool fires = false;
                for (const std::string& target : {texts[r], "a" + texts[r]}) {
                    fires = fires || RunEngine(LiteralEngine(options), forward, mapper, target)
                                             .output.find(mark) != std::string::npos;
                }
                EXPECT_EQ(fires, shadows[r] < 0)
                    << "rule " << r << " of \"" << Escaped(mapper) << "\", words "
                    << options.wholeWords << ", case " << options.ignoreCase;
                hiddenSeen += shadows[r] >= 0;
                firingSeen += fires;
            }
        }
    }
    EXPECT_GT(hiddenSeen, 200);
    EXPECT_GT(firingSeen, 1000);
}

}  // namespace
