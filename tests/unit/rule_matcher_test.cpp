// The matcher against a plain search of every rule at every position: with few or no full
// rows, the sparse states must find the same matches as the rows do (with all its rows, as the
// engine builds it, it is checked through the engine's own tests); and over long targets the
// prefilter, whether it is kept or given up on the way, must miss nothing.
#include "engine/rule_matcher.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "engine/rule_list.h"
#include "support/engine_runs.h"

namespace {

// The first match at or after `from`: the nearest start, there the first rule in the list.
std::string PlainFirstMatch(const RuleList& list, const char* from, const char* end) {
    for (const char* start = from; start < end; ++start) {
        for (ptrdiff_t r = 0; r < list.count; ++r) {
            const SearchLine& search = list.searches[r];
            if (search.length <= end - start &&
                std::string(start, search.length) == std::string(search.start, search.length)) {
                return std::to_string(r) + "@" + std::to_string(end - start);
            }
        }
    }
    return "none";
}

// A match that the matcher found, as "rule@distance from the end to its start".
std::string MatchItem(const RuleList& list, const FoundMatch& found, const char* end) {
    const char* start = found.end - list.searches[found.rule].length;
    return std::to_string(found.rule) + "@" + std::to_string(end - start);
}

// The first match that a scan from `from` reports.
std::string MatcherFirstMatch(const RuleMatcher& matcher, const RuleList& list, const char* from,
                              const char* end) {
    MatchScan scan = StartMatchScan(matcher, from);
    FoundMatch found;
    while (!scan.finished) {
        if (ScanMatches(matcher, scan, end, &found, 1) != 0) return MatchItem(list, found, end);
    }
    return "none";
}

// The matches that `scan` reports on its way to `end`, taken `capacity` at a time as the
// engine takes them; it must never write past that room.
std::vector<std::string> ScannedMatches(const RuleMatcher& matcher, const RuleList& list,
                                        MatchScan& scan, const char* end, size_t capacity) {
    // One entry more than the room, which must stay as it is.
    std::vector<FoundMatch> found(capacity + 1, FoundMatch{nullptr, 12345});
    std::vector<std::string> scanned;
    while (!scan.finished) {
        size_t count = ScanMatches(matcher, scan, end, found.data(), capacity);
        if (count > capacity || found[capacity].rule != 12345u) {
            ADD_FAILURE() << "the scan wrote past its room for " << capacity;
            break;
        }
        for (size_t i = 0; i < count; ++i) scanned.push_back(MatchItem(list, found[i], end));
    }
    return scanned;
}

const PrefilterChoice prefilterChoices[] = {PrefilterChoice::None, PrefilterChoice::FirstByte,
                                            PrefilterChoice::StartGroups,
                                            PrefilterChoice::BytePairs};

// A mapper of 1 to 12 rules whose lines are 1 to 6 letters of "abc", so that search lines
// often begin one another; `below(n)` draws a number under n.
template <typename Below>
std::string RandomMapper(Below& below) {
    std::string mapper;
    for (size_t lines = 2 * (1 + below(12)); lines > 0; --lines) {
        for (size_t n = 1 + below(6); n > 0; --n) mapper += "abc"[below(3)];
        mapper += "\n";
    }
    return mapper;
}

TEST(RuleMatcher, SparseStatesFindWhatThePlainSearchFinds) {
    std::mt19937 random(7);
    auto below = [&](size_t n) { return std::uniform_int_distribution<size_t>(0, n - 1)(random); };
    int matches = 0;
    for (int round = 0; round < 1500; ++round) {
        const PrefilterChoice prefilter = prefilterChoices[round % std::size(prefilterChoices)];
        std::string mapper = RandomMapper(below);
        std::string target;
        for (size_t n = below(40); n > 0; --n) target += "abcd"[below(4)];
        std::vector<char> targetBytes(target.begin(), target.end());
        const char* begin = targetBytes.data();
        const char* end = begin + targetBytes.size();

        for (Direction direction : {Direction::Forward, Direction::Reverse}) {
            RuleList list;
            ASSERT_TRUE(ReadRuleList(list, {direction}, mapper.c_str()));
            for (size_t fullRowBytes : {0, 100, 400}) {
                RuleMatcher matcher;
                ASSERT_TRUE(BuildRuleMatcher(matcher, list, fullRowBytes, prefilter));
                for (const char* from = begin; from <= end; ++from) {
                    std::string expected = PlainFirstMatch(list, from, end);
                    ASSERT_EQ(MatcherFirstMatch(matcher, list, from, end), expected)
                        << "mapper \"" << Escaped(mapper) << "\", target \"" << target
                        << "\", from " << from - begin << ", rows of " << fullRowBytes
                        << ", prefilter " << static_cast<int>(prefilter);
                    matches += expected != "none";
                }
            }
        }
    }
    EXPECT_GT(matches, 100000);
}

// The matches found one after another from the end of the one before, as "rule@distance
// from the end" items.
std::vector<std::string> PlainMatches(const RuleList& list, const char* from, const char* end) {
    std::vector<std::string> matches;
    for (;;) {
        std::string match = PlainFirstMatch(list, from, end);
        if (match == "none") return matches;
        matches.push_back(match);
        size_t at = match.find('@');
        uint32_t rule = static_cast<uint32_t>(std::stoul(match.substr(0, at)));
        from = end - std::stol(match.substr(at + 1)) + list.searches[rule].length;
    }
}

// Cuts the target into pieces where they may end, scans them side by side in groups of one
// to four, and lists the matches of the pieces in order.
std::vector<std::string> PieceMatches(const RuleMatcher& matcher, const RuleList& list,
                                      const char* begin, const char* end, size_t pieceBytes) {
    std::vector<std::string> matches;
    std::vector<FoundMatch> buffers(scanLanes * (end - begin + 1));
    FoundMatch* found[scanLanes];
    for (int i = 0; i < scanLanes; ++i) found[i] = buffers.data() + i * (end - begin + 1);
    const char* from = begin;
    for (int group = 1; from < end; group = group % scanLanes + 1) {
        const char* starts[scanLanes];
        const char* ends[scanLanes];
        int count = 0;
        for (; count < group && from < end; ++count) {
            const char* pieceEnd = PieceEndAfter(matcher, from + pieceBytes, end, end - from);
            starts[count] = from;
            // The rest of the target, when no piece can end in it, is left to the plain search.
            if (pieceEnd == nullptr) break;
            ends[count] = from = pieceEnd;
        }
        size_t foundCount[scanLanes];
        ScanPieces(matcher, starts, ends, count, found, foundCount);
        for (int i = 0; i < count; ++i) {
            for (size_t j = 0; j < foundCount[i]; ++j) {
                matches.push_back(MatchItem(list, found[i][j], end));
            }
        }
        if (count < group) {
            for (const std::string& match : PlainMatches(list, from, end)) matches.push_back(match);
            break;
        }
    }
    return matches;
}

// Pieces end after bytes that no search line holds, and scanned side by side from the start
// state they find the matches of one scan over the whole target: with rows or without.
TEST(RuleMatcher, PiecesSideBySideFindWhatOneScanFinds) {
    std::mt19937 random(5);
    auto below = [&](size_t n) { return std::uniform_int_distribution<size_t>(0, n - 1)(random); };
    size_t matches = 0;
    for (int round = 0; round < 300; ++round) {
        std::string mapper = RandomMapper(below);
        std::string target;
        for (size_t n = below(600); n > 0; --n) target += "aabbcd."[below(below(2) ? 6 : 7)];
        const char* begin = target.data();
        const char* end = begin + target.size();
        RuleList list;
        ASSERT_TRUE(ReadRuleList(list, {Direction::Forward}, mapper.c_str()));
        std::vector<std::string> expected = PlainMatches(list, begin, end);
        for (size_t fullRowBytes : {0, 400, 1 << 20}) {
            RuleMatcher matcher;
            ASSERT_TRUE(BuildRuleMatcher(matcher, list, fullRowBytes));
            ASSERT_EQ(PieceMatches(matcher, list, begin, end, 1 + below(40)), expected)
                << "mapper \"" << Escaped(mapper) << "\", target \"" << target << "\"";
        }
        matches += expected.size();
    }
    EXPECT_GT(matches, 10000u);
}

// A scan taken a few matches at a time, as the engine takes it, finds the matches of one
// scan, and never writes past the room it is given.
TEST(RuleMatcher, ScansInSmallBatchesFindWhatOneScanFinds) {
    std::mt19937 random(3);
    auto below = [&](size_t n) { return std::uniform_int_distribution<size_t>(0, n - 1)(random); };
    size_t matches = 0;
    for (int round = 0; round < 100; ++round) {
        const PrefilterChoice prefilter = prefilterChoices[round % std::size(prefilterChoices)];
        std::string mapper = RandomMapper(below);
        std::string target;
        // Long enough, most of them, for the prefilter to be given up on the way.
        for (size_t n = below(3000); n > 0; --n) target += "aabbc"[below(5)];
        const char* begin = target.data();
        const char* end = begin + target.size();
        RuleList list;
        ASSERT_TRUE(ReadRuleList(list, {Direction::Forward}, mapper.c_str()));
        std::vector<std::string> expected = PlainMatches(list, begin, end);
        for (size_t fullRowBytes : {0, 1 << 20}) {
            // The start groups in their narrow form every other round, where the processor has
            // a wider one.
            const ShuffleWidth shuffles = round / 4 % 2 == 0
                                              ? ProcessorShuffles()
                                              : std::min(ProcessorShuffles(), ShuffleWidth::Narrow);
            RuleMatcher matcher;
            ASSERT_TRUE(BuildRuleMatcher(matcher, list, fullRowBytes, prefilter, shuffles));
            size_t capacity = 1 + below(3);
            MatchScan scan = StartMatchScan(matcher, begin);
            ASSERT_EQ(ScannedMatches(matcher, list, scan, end, capacity), expected)
                << "mapper \"" << Escaped(mapper) << "\", target \"" << target << "\", room for "
                << capacity << ", prefilter " << static_cast<int>(prefilter);
        }
        matches += expected.size();
    }
    EXPECT_GT(matches, 20000u);
}

struct LongTargetCase {
    const char* name;
    std::string mapper;
    std::string letters;  // the target's bytes, drawn evenly
    bool prefilterKept;
};

const LongTargetCase longTargetCases[] = {
    {"one first byte, rare", "ba\nX\nbb\nY\nb\nZ", "aaaaaaaaaaaaaaaaaaaaaaaaaaaaab", true},
    {"rare pairs", "ab\nX\nba\nY\ncab\nZ", "aaaaaaaaaaaaaaaaaaaaaaaaaaaaabbc", true},
    {"a single byte that starts a match", "b\nX\nca\nY", "aaaaaaaaaaaaaaaaaaaaaaaaaaaabc", true},
    {"dense pairs", "ab\nX\nba\nY\nbb\nZ\nabb\nW", "abc", false},
    {"dense single bytes", "a\nX\nbb\nY", "abc", false},
};

// One scan over a long target, its matches taken one at a time: each prefilter, kept to the
// end or given up on the way, misses none, and so does the scan without one.
TEST(RuleMatcher, LongTargetsFindEveryMatchWithOrWithoutThePrefilter) {
    std::mt19937 random(11);
    for (const LongTargetCase& c : longTargetCases) {
        std::vector<char> target(20000);
        for (char& byte : target) byte = c.letters[random() % c.letters.size()];
        const char* begin = target.data();
        const char* end = begin + target.size();
        RuleList list;
        ASSERT_TRUE(ReadRuleList(list, {Direction::Forward}, c.mapper.c_str()));
        std::vector<std::string> expected = PlainMatches(list, begin, end);
        EXPECT_GT(expected.size(), 300u);
        for (PrefilterChoice prefilter : prefilterChoices) {
            SCOPED_TRACE(std::string(c.name) + ", prefilter " +
                         std::to_string(static_cast<int>(prefilter)));
            RuleMatcher matcher;
            ASSERT_TRUE(BuildRuleMatcher(matcher, list, 1 << 20, prefilter));
            MatchScan scan = StartMatchScan(matcher, begin);
            EXPECT_EQ(ScannedMatches(matcher, list, scan, end, 1), expected);
            EXPECT_EQ(scan.prefilter.inUse, prefilter != PrefilterChoice::None && c.prefilterKept);
        }
    }
}

// A sparse state with many children: the rules "x" and one more byte each, with no row but
// the start state's, so that the state after "x" is a record with a child for each rule. Up
// to fifteen children are looked up among sixteen bytes at once, more one by one.
TEST(RuleMatcher, SparseStatesWithManyChildrenFindEachOfThem) {
    for (int children : {1, 15, 16, 17, 64, 200}) {
        SCOPED_TRACE(std::to_string(children) + " children");
        std::string mapper, target;
        for (int i = 0, byte = '!'; i < children; ++i, ++byte) {
            if (byte == 'x' || byte == '~') ++byte;
            const char child = static_cast<char>(byte);
            mapper += std::string("x") + child + "\nR\n";
            // Each child after "x", and after a byte that is none of them, which leads nowhere.
            target += std::string("x") + child + "x~" + child;
        }
        RuleList list;
        ASSERT_TRUE(ReadRuleList(list, {Direction::Forward}, mapper.c_str()));
        RuleMatcher matcher;
        ASSERT_TRUE(BuildRuleMatcher(matcher, list, 0));
        const uint32_t* xRecord = matcher.sparseStates.Data();
        ASSERT_EQ(reinterpret_cast<const unsigned char*>(xRecord + sparseChildren)[0], children);
        const char* begin = target.data();
        const char* end = begin + target.size();
        MatchScan scan = StartMatchScan(matcher, begin);
        std::vector<std::string> scanned = ScannedMatches(matcher, list, scan, end, 16);
        EXPECT_EQ(scanned, PlainMatches(list, begin, end));
        EXPECT_EQ(scanned.size(), static_cast<size_t>(children));
    }
}

// Rules whose search lines begin with 33 prefixes of three bytes, one too many for the groups.
std::string ThirtyThreePrefixes() {
    std::string mapper;
    for (int i = 0; i < 33; ++i) {
        mapper += std::string{"abcd"[i % 4], "abcd"[i / 4 % 4], "abcd"[i / 16]} + "\nX\n";
    }
    return mapper;
}

struct PrefilterCase {
    const char* name;
    std::string mapper;
    PrefilterChoice asked;
    PrefilterChoice applying;  // where the processor shuffles
};

const PrefilterCase prefilterCases[] = {
    {"one first byte takes memchr", "ab\nX\nac\nY", PrefilterChoice::FirstByte,
     PrefilterChoice::FirstByte},
    {"several first bytes fall back to the groups", "ab\nX\nb\nY", PrefilterChoice::FirstByte,
     PrefilterChoice::StartGroups},
    {"the groups with one first byte", "ab\nX\nac\nY", PrefilterChoice::StartGroups,
     PrefilterChoice::StartGroups},
    {"too many prefixes fall back to the pairs", ThirtyThreePrefixes(), PrefilterChoice::FirstByte,
     PrefilterChoice::BytePairs},
    {"the pairs with one first byte", "ab\nX\nac\nY", PrefilterChoice::BytePairs,
     PrefilterChoice::BytePairs},
    {"none asked for", "ab\nX\nb\nY", PrefilterChoice::None, PrefilterChoice::None},
    {"none without rules", " a comment\n", PrefilterChoice::FirstByte, PrefilterChoice::None},
};

// A prefilter asked for that cannot apply falls back to the next in PrefilterChoice's order
// that can; without the byte shuffles the groups never apply.
TEST(RuleMatcher, PrefilterAskedForOrWhatItFallsBackTo) {
    for (const PrefilterCase& c : prefilterCases) {
        SCOPED_TRACE(c.name);
        RuleList list;
        ASSERT_TRUE(ReadRuleList(list, {Direction::Forward}, c.mapper.c_str()));
        RuleMatcher matcher;
        ASSERT_TRUE(BuildRuleMatcher(matcher, list, 1 << 20, c.asked));
        const bool groupsFallBack =
            c.applying == PrefilterChoice::StartGroups && ProcessorShuffles() == ShuffleWidth::None;
        EXPECT_EQ(matcher.prefilter, groupsFallBack ? PrefilterChoice::BytePairs : c.applying);
    }
}

// Twenty rules whose search lines begin with twenty prefixes, more than the slim form takes.
std::string TwentyPrefixes() {
    std::string mapper;
    for (int i = 0; i < 20; ++i)
        mapper += std::string{"abcde"[i % 5], "wxyz"[i / 5], 'q'} + "\nR\n";
    return mapper;
}

struct GroupLinesCase {
    const char* name;
    std::string mapper;
    std::string target;
    int groupCount;  // with the widest shuffles
};

const GroupLinesCase groupLinesCases[] = {
    {"lines longer than a word", "abcdefghijk\nA\nabcdefghijklmnopqrstu\nB\nabcdefghiX\nC",
     "abcdefghijklmnopqrstuvabcdefghijk abcdefghiXabcdefghijklmnopqrstabcdefghijklmnopqrstu", 8},
    {"lines that share a prefix", "often\nA\noft\nB\nofter\nC\nof\nD\nofa\nE",
     "oftenofterofteofofaoftoftofte often", 8},
    {"a line begun by an earlier one is left out", "ab\nA\nabc\nB\nb\nC", "abcabbcab", 8},
    {"lines of one and two bytes", "a\nA\nbc\nB\nc\nC", "abcbcacbbcca", 8},
    {"a target shorter than a step", "xy\nA\nz\nB", "xyz", 8},
    {"more prefixes than the slim form takes", TwentyPrefixes(),
     "awqbwqcxqdxqeyqayqbzqczqdwqewqaxq", 16},
};

// Where the start groups hold the search lines, a scan compares them with the target in place
// of the automaton: in each form, with matches up to the last byte of every target, taken one
// at a time and all at once, it finds what the plain search finds.
TEST(RuleMatcher, StartGroupLinesFindWhatThePlainSearchFinds) {
    if (ProcessorShuffles() == ShuffleWidth::None) GTEST_SKIP() << "no byte shuffles";
    for (const GroupLinesCase& c : groupLinesCases) {
        for (ShuffleWidth shuffles : {ShuffleWidth::Narrow, ProcessorShuffles()}) {
            SCOPED_TRACE(std::string(c.name) + ", shuffles " +
                         std::to_string(static_cast<int>(shuffles)));
            RuleList list;
            ASSERT_TRUE(ReadRuleList(list, {Direction::Forward}, c.mapper.c_str()));
            RuleMatcher matcher;
            ASSERT_TRUE(
                BuildRuleMatcher(matcher, list, 1 << 20, PrefilterChoice::StartGroups, shuffles));
            ASSERT_EQ(matcher.prefilter, PrefilterChoice::StartGroups);
            EXPECT_GT(matcher.startGroups.lineCount, 0);
            EXPECT_EQ(matcher.startGroups.groupCount,
                      shuffles == ShuffleWidth::Wide ? c.groupCount : 8);
            // Each target is the case's target repeated, cut short at every length, so that
            // a line lies at each distance from the end and from a step's edge.
            std::string repeated = c.target + c.target + c.target;
            for (size_t length = 0; length <= repeated.size(); ++length) {
                std::vector<char> target(repeated.begin(), repeated.begin() + length);
                const char* begin = target.data();
                const char* end = begin + target.size();
                std::vector<std::string> expected = PlainMatches(list, begin, end);
                for (size_t capacity : {1, 64}) {
                    MatchScan scan = StartMatchScan(matcher, begin);
                    ASSERT_EQ(ScannedMatches(matcher, list, scan, end, capacity), expected)
                        << "target \"" << std::string(begin, end) << "\"";
                }
            }
        }
    }
}

}  // namespace
