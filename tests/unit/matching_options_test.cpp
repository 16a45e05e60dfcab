// The matching options case by case, through the literal engine and the fast engine under
// every tuning: the edges that matter for whole words (the target's start and end, lines that
// begin or end with punctuation, UTF-8 letters, curly quotes and bytes that are not UTF-8
// beside a match) and the capitals that case-preserving replacement reads.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/engine_runs.h"
#include "test_names.h"

namespace {

// After the direction the flags are whole words, ignoring case and preserving case, in that order.
const RuleOptions wholeWords{Direction::Forward, true, false, false};
const RuleOptions ignoringCase{Direction::Forward, false, true, false};
// The flag for ignoring case stays false here, yet the table expects the search line "colour" to
// match "Colour" and "COLOUR": preserving case implies comparing letters in either case.
const RuleOptions preservingCase{Direction::Forward, false, false, true};
const RuleOptions wordsPreservingCase{Direction::Forward, true, false, true};

struct OptionCase {
    const char* name;
    RuleOptions options;
    // Pairs of lines, each a search line and then its replacement, with earlier rules tried first
    // at a position.
    std::string mapper;
    std::string target;
    std::string output;
    // How many matches are replaced in the whole target, not how many rules take part: "a cat, a"
    // counts 2 for one rule.
    int exchanges;
};

// A refused match must neither end the search at its position nor skip the bytes it covers. In
// "cat-dogs" the "s" refuses "cat-dog", but "cat" before the "-" is still allowed, which gives
// "Y-dogs". In "aa-b" the letter before it refuses "a-" at offset 1, and "-b" at offset 2 must
// still be found, since a line that begins with punctuation needs no boundary before it.
const OptionCase optionCases[] = {
    // Whole words.
    {"a word inside a longer one is left", wholeWords, "teh\nthe\n", "teh tehran steh",
     "the tehran steh", 1},
    {"words at the target's start and end", wholeWords, "teh\nthe\n", "teh", "the", 1},
    {"digits and underscores are word characters", wholeWords, "teh\nthe\n", "teh1 _teh teh-",
     "teh1 _teh the-", 1},
    {"a line that ends with punctuation ends a word itself", wholeWords, "e.g.\nfor example\n",
     "e.g.x", "for examplex", 1},
    {"a line that begins with punctuation begins a word itself", wholeWords, "-teh\n-the\n",
     "x-teh", "x-the", 1},
    {"a refused rule leaves the position to later ones", wholeWords, "the\nX\nthere\nY\n",
     "there the", "Y X", 2},
    {"a shorter later rule is allowed where a longer one is refused", wholeWords,
     "cat-dog\nX\ncat\nY\n", "cat-dogs cat-dog", "Y-dogs X", 2},
    {"a match may start inside a refused one", wholeWords, "a-\nX\n-b\nY\n", "aa-b", "aaY", 1},
    {"a UTF-8 letter continues a word", wholeWords, "caf\nX\n", "caf\xC3\xA9 caf", "caf\xC3\xA9 X",
     1},
    {"a curly quote ends a word", wholeWords, "word\nX\n", "\xE2\x80\x9Cword\xE2\x80\x9D",
     "\xE2\x80\x9CX\xE2\x80\x9D", 1},
    {"bytes that are not UTF-8 count as letters", wholeWords, "word\nX\n", "\xFFword word\xC3",
     "\xFFword word\xC3", 0},
    {"a combining accent is no word character", wholeWords, "cafe\nX\n", "cafe\xCC\x81",
     "X\xCC\x81", 1},
    {"a one-letter word", wholeWords, "a\nan\n", "a cat, a", "an cat, an", 2},
    // Letter case.
    {"letters compare in either case", ignoringCase, "colour\ncolor\n", "Colour COLOUR cOlOuR",
     "color color color", 3},
    {"other bytes compare exactly", ignoringCase, "\xC3\xA9\nE\n", "\xC3\xA9\xC3\x89", "E\xC3\x89",
     1},
    {"the first of two lines equal but for case wins", ignoringCase, "Ab\nX\naB\nY\n", "ab", "X",
     1},
    // Case-preserving replacement.
    {"small, capitalised and all capitals", preservingCase, "colour\ncolor\n",
     "colour Colour COLOUR", "color Color COLOR", 3},
    {"mixed capitals give the replacement as written", preservingCase, "colour\ncolor\n",
     "cOLOUR cOlour CoLoUr", "color color color", 3},
    {"a one-letter match in capitals is capitalised", preservingCase, "a\nan\n", "A a", "An an", 2},
    {"the replacement's own capitals stay", preservingCase, "nasa\nNASA agency\n", "nasa Nasa",
     "NASA agency NASA agency", 2},
    {"capitals with digits between are all capitals", preservingCase, "b2b\nbusiness\n", "B2B",
     "BUSINESS", 1},
    {"whole words preserving case", wordsPreservingCase, "teh\nthe\n", "Teh TEH tehran",
     "The THE tehran", 2},
};

class MatchingOptions : public testing::TestWithParam<OptionCase> {};

// The literal engine runs first, then the fast engine once for each entry of testTunings, all
// built from the same options and held to the same expectations. The name paired with each engine
// is there for the trace, so that a failure tells which tuning differs.
TEST_P(MatchingOptions, GiveTheSameResultInEveryEngine) {
    const OptionCase& c = GetParam();
    std::vector<std::pair<std::string, Engine>> engines{{"literal", LiteralEngine(c.options)}};
    for (const NamedTuning& t : testTunings) {
        engines.push_back({std::string("fast, ") + t.name, TunedEngine(t.tuning, c.options)});
    }
    for (const auto& [name, engine] : engines) {
        SCOPED_TRACE(name);
        EngineRun run = RunEngine(engine, forward, c.mapper, c.target);
        // The result is 1 even where nothing is replaced, as in the case that expects 0 exchanges.
        EXPECT_EQ(run.result, 1);
        EXPECT_EQ(run.output, c.output);
        EXPECT_EQ(run.exchanges, c.exchanges);
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, MatchingOptions, testing::ValuesIn(optionCases),
                         DescriptionAsName());

// Whole words reach the corrupt rule where every complete rule is refused, as where none
// matches.
TEST(MatchingOptions, RefusedEverywhereReachesTheCorruptRule) {
    // The second rule has a search line but no replacement, which makes it the corrupt one.
    const std::string mapper = "teh\nthe\ndangling";
    for (const Engine& engine :
         {LiteralEngine(wholeWords), TunedEngine(defaultTuning, wholeWords)}) {
        // The "x" after "teh" refuses the only complete rule, so the search goes on to the corrupt
        // rule and the run fails with a single message.
        EngineRun run = RunEngine(engine, forward, mapper, "tehx");
        EXPECT_EQ(run.result, 0);
        ASSERT_EQ(run.messages.size(), 1u);
        EXPECT_EQ(run.messages[0].text, "The mapper file is corrupted at the rule 2.");
        // Here "teh" is the whole target, so the first rule fires and the corrupt one does not
        // keep the replacement from being written.
        EXPECT_EQ(RunEngine(engine, forward, mapper, "teh").output, "the");
    }
}

}  // namespace
