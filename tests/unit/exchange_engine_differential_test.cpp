// The fast engine, under each of the tests' tunings, against the literal one over thousands
// of generated mappers and targets. The lines are drawn from two or three letters, so that
// search lines often begin one another, repeat, and match densely; the mappers use every kind
// of line break, comments, trailing spaces and tabs, and some are cut short or broken inside
// a rule.
#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "engine/exchange_engine.h"
#include "support/engine_runs.h"
#include "test_names.h"

namespace {

// The characters that the cases for the matching options are made of: letters of both cases,
// a digit and `_`, which stand in words; a hyphen and a full stop, which do not, and which lines
// start with inside words; UTF-8 letters and a curly quote (and their bytes apart, which are no
// valid UTF-8); and a byte that never is.
const std::vector<std::string> wordPieces = {
    "a",    "b",   "A", "B", "1", "_", "-", "-", ".", "\xC3\xA9", "\xC3\x89", "\xE2\x80\x9C",
    "\xC3", "\xFF"};

class CaseGenerator {
public:
    // With `pieces`, the lines and targets are made of them instead of two or three letters.
    explicit CaseGenerator(unsigned seed,
                           const std::vector<std::string>* lineAndTargetPieces = nullptr)
        : random(seed), pieces(lineAndTargetPieces) {}

    // A rule line: mostly a fresh one over a small alphabet, else an earlier line again, or
    // an earlier line made longer, so that it is begun by it.
    std::string Line(const std::vector<std::string>& earlier) {
        std::string line;
        int kind = Below(6);
        if (kind == 0 && !earlier.empty()) return earlier[Below(earlier.size())];
        if (kind == 1 && !earlier.empty()) line = earlier[Below(earlier.size())];
        const std::string letters = Below(2) ? "ab" : "abc";
        for (size_t n = 1 + Below(pieces != nullptr ? 2 : 4); n > 0; --n) {
            line += pieces != nullptr ? (*pieces)[Below(pieces->size())]
                                      : std::string(1, letters[Below(letters.size())]);
        }
        if (Below(12) == 0) line.insert(1 + Below(line.size()), Below(2) ? "\t" : " ");
        return line;
    }

    // A run of line breaks, after the second line of a rule sometimes with a comment.
    std::string LineBreak(bool betweenRules) {
        static const char* const breaks[] = {"\n", "\r\n", "\r", "\n\n", "\r\n\r\n", "\n\r"};
        std::string text = breaks[Below(6)];
        if (betweenRules && Below(6) == 0) text += Below(2) ? " a comment\r\n" : "   \n";
        return text;
    }

    std::string Mapper() {
        if (Below(6) == 0) return RandomBytes("ab \t\r\n", 24);
        std::vector<std::string> lines;
        std::string mapper = Below(6) == 0 ? "\r\n comment\n" : "";
        int ruleCount = Below(8);
        // 0 drops the last line, 1 puts a comment into a rule, 2 a NUL anywhere; else none.
        int corruption = Below(8);
        int brokenRule = Below(ruleCount + 1);
        for (int rule = 0; rule < ruleCount; ++rule) {
            for (int side = 0; side < 2; ++side) {
                if (corruption == 0 && rule == ruleCount - 1 && side == 1) break;
                lines.push_back(Line(lines));
                mapper += lines.back();
                if (Below(8) == 0) mapper += "  ";
                mapper += side == 0 && corruption == 1 && rule == brokenRule ? "\n comment\n"
                                                                             : LineBreak(side == 1);
            }
        }
        if (corruption == 2 && !mapper.empty()) mapper.insert(Below(mapper.size()), 1, '\0');
        return mapper;
    }

    // Mostly short and dense with matches; some long, of bytes that no line has with the
    // lines' letters sprinkled in, so that the prefilters skip runs of every length; a few of
    // tens of kilobytes, dense with matches, which the engine cuts into pieces after the line
    // breaks and scans side by side.
    std::string Target() {
        if (pieces != nullptr) return PiecesAndBreaks(Below(50) == 0 ? 8000 : 20);
        if (Below(100) == 0) return RandomBytes("aabbc\n", 40000, 20000);
        if (Below(5) == 0) return RandomBytes("defghijklmnopqrs\nabc", 400);
        return RandomBytes(Below(4) ? "aabbc" : std::string("ab\0\n \t", 6), 30);
    }

private:
    size_t Below(size_t n) { return std::uniform_int_distribution<size_t>(0, n - 1)(random); }

    std::string RandomBytes(const std::string& alphabet, size_t longest, size_t shortest = 0) {
        std::string bytes;
        for (size_t n = shortest + Below(longest - shortest + 1); n > 0; --n) {
            bytes += alphabet[Below(alphabet.size())];
        }
        return bytes;
    }

    // Up to `longest` pieces, with spaces and line breaks among them.
    std::string PiecesAndBreaks(size_t longest) {
        std::string text;
        for (size_t n = Below(longest + 1); n > 0; --n) {
            // A word of one or two pieces stands between separators as often as not.
            size_t kind = Below(2 * pieces->size());
            text += kind < pieces->size() ? (*pieces)[kind] : kind % 4 == 0 ? "\n" : " ";
        }
        return text;
    }

    std::mt19937 random;
    const std::vector<std::string>* pieces;
};

// One test a tuning, each over the same cases, so that the suite's shards share the work.
class DifferentialUnderTuning : public testing::TestWithParam<NamedTuning> {};

TEST_P(DifferentialUnderTuning, SameRunsAsTheLiteralEngine) {
    const NamedTuning& t = GetParam();
    CaseGenerator generate(20261222);
    int withExchanges = 0, corrupt = 0, shortOfTarget = 0;
    const int rounds = 5000;
    for (int round = 0; round < rounds; ++round) {
        std::string mapper = generate.Mapper();
        std::string target = generate.Target();
        for (int direction : {forward, reverse}) {
            EngineRun literal = RunEngine(LiteralEngine(), direction, mapper, target);
            EngineRun fast = RunEngine(TunedEngine(t.tuning), direction, mapper, target);
            ASSERT_EQ(Describe(fast), Describe(literal))
                << t.name << ", direction " << direction << ", mapper \"" << Escaped(mapper)
                << "\", target \"" << Escaped(target) << "\"";
            withExchanges += literal.exchanges > 0;
            corrupt += literal.result == 0;
            shortOfTarget += literal.result == 0 && !literal.output.empty();
        }
    }
    // The cases reach what they are meant to: many exchanges, corrupt mappers met at the
    // start and after some output.
    EXPECT_GT(withExchanges, rounds / 2);
    EXPECT_GT(corrupt, rounds / 5);
    EXPECT_GT(shortOfTarget, rounds / 50);
}

INSTANTIATE_TEST_SUITE_P(Tunings, DifferentialUnderTuning, testing::ValuesIn(testTunings),
                         DescriptionAsName());

// A target handed to the engine in blocks, as kestrova-cli reads a stream: its bytes arrive
// in random portions, and each block runs up to the last cut in what has arrived, from the
// front of one buffer that every block and target is read into. The blocks' results, one
// after the other, are the whole target's, and so are their counts; the tunings take turns.
TEST(ExchangeEngineDifferential, BlocksCutWhereAllowedGiveTheWholeRun) {
    CaseGenerator generate(20261223);
    std::mt19937 random(7);
    auto arrival = [&random](ptrdiff_t left) {
        return std::uniform_int_distribution<ptrdiff_t>(1, left)(random);
    };
    std::vector<char> buffer;
    int cutRuns = 0;
    for (int round = 0; round < 3000; ++round) {
        std::string mapper = generate.Mapper();
        std::string target = generate.Target();
        const NamedTuning& t = testTunings[round % std::size(testTunings)];
        for (int direction : {forward, reverse}) {
            BlocksRun blocks = RunInBlocks(t.tuning, direction, mapper, target, arrival, buffer);
            if (!blocks.ran) continue;
            EngineRun whole = RunEngine(LiteralEngine(), direction, mapper, target);
            ASSERT_TRUE(blocks.succeeded);
            ASSERT_EQ(blocks.output, whole.output)
                << t.name << ", direction " << direction << ", mapper \"" << Escaped(mapper)
                << "\", target \"" << Escaped(target) << "\"";
            EXPECT_EQ(blocks.exchanges, whole.exchanges);
            EXPECT_EQ(blocks.exchangesByRule, static_cast<uint64_t>(blocks.exchanges));
            cutRuns += blocks.blocks > 1;
        }
    }
    EXPECT_GT(cutRuns, 1000);
}

// Mappers with a long search line, a short period of two or three letters over and over for
// a few hundred bytes, mostly ending in a byte that no target holds, and shorter lines that
// match inside the period, before it in the file or after it; after it, a line that begins
// the long one puts the long one below its match. The targets are the period over and over,
// broken now and then, so that the scans go down the long line at every period, and where it
// breaks off, go on from the resume of the state they are in, or step back.
class LongLineCases {
public:
    explicit LongLineCases(unsigned seed) : random(seed) {}

    std::string Mapper() {
        letters = Below(2) ? "ab" : "abc";
        period = Letters(1 + Below(8));
        const size_t length = 100 + Below(300);
        longLine.clear();
        while (longLine.size() < length) longLine += period;
        longLine.resize(length);
        longLine += Below(4) ? "z" : Letters(1);
        // The lines before the long one do not begin it, which would leave it out.
        std::vector<std::string> lines;
        for (size_t n = Below(4); n > 0; --n) {
            std::string line = Inside();
            if (longLine.compare(0, line.size(), line) != 0) lines.push_back(line);
        }
        lines.push_back(longLine);
        // Mostly a line that begins the long one comes first after it.
        if (Below(4) != 0) lines.push_back(longLine.substr(0, 1 + Below(8)));
        for (size_t n = Below(4); n > 0; --n) {
            lines.push_back(Below(2) ? longLine.substr(0, 1 + Below(8)) : Inside());
        }
        std::string mapper;
        for (const std::string& line : lines) mapper += line + "\n" + Replacement() + "\n";
        return mapper;
    }

    // The period over and over, now and then broken by a letter, a line break or the long
    // line's last byte, or holding the long line whole.
    std::string Target() {
        std::string target;
        const size_t length = 200 + Below(2500);
        while (target.size() < length) {
            const size_t kind = Below(40);
            target += kind == 0   ? Letters(1)
                      : kind == 1 ? std::string("\n")
                      : kind == 2 ? std::string("z")
                      : kind == 3 ? longLine
                                  : period;
        }
        return target;
    }

private:
    size_t Below(size_t n) { return std::uniform_int_distribution<size_t>(0, n - 1)(random); }

    std::string Letters(size_t count) {
        std::string text;
        for (; count > 0; --count) text += letters[Below(letters.size())];
        return text;
    }

    // A line of one to four bytes from the period twice over.
    std::string Inside() {
        const std::string twice = period + period;
        const size_t start = Below(period.size());
        return twice.substr(start, 1 + Below(std::min<size_t>(4, period.size())));
    }

    std::string Replacement() {
        const size_t length = 1 + Below(3);
        return std::string(length, "xyQ"[Below(3)]);
    }

    std::mt19937 random;
    std::string letters, period, longLine;
};

// The long lines against the literal engine under every tuning, without options and with whole
// words and with letter case ignored, in both directions.
TEST(ExchangeEngineDifferential, LongLinesBegunOverAndOverGiveTheLiteralRuns) {
    LongLineCases generate(20270104);
    const RuleOptions optionSets[] = {{Direction::Forward},
                                      {Direction::Forward, true, false, false},
                                      {Direction::Forward, false, true, false}};
    int withResumes = 0, withExchanges = 0;
    const int rounds = 120;
    for (int round = 0; round < rounds; ++round) {
        const std::string mapper = generate.Mapper();
        const std::string target = generate.Target();
        PreparedRules prepared;
        ASSERT_TRUE(PrepareRules(prepared, RuleOptions{Direction::Forward}, mapper.c_str()));
        withResumes += prepared.matcher.resumes.slotBits > 0;
        for (const RuleOptions& options : optionSets) {
            for (int direction : {forward, reverse}) {
                const EngineRun literal =
                    RunEngine(LiteralEngine(options), direction, mapper, target);
                withExchanges += literal.exchanges > 0;
                for (const NamedTuning& t : testTunings) {
                    const EngineRun fast =
                        RunEngine(TunedEngine(t.tuning, options), direction, mapper, target);
                    ASSERT_EQ(Describe(fast), Describe(literal))
                        << t.name << ", direction " << direction << ", whole words "
                        << options.wholeWords << ", ignoring case " << options.ignoreCase
                        << ", mapper \"" << Escaped(mapper) << "\", target \"" << Escaped(target)
                        << "\"";
                }
            }
        }
    }
    // Most mappers get resumes, and most runs Forward exchange.
    EXPECT_GT(withResumes, rounds * 3 / 4);
    EXPECT_GT(withExchanges, rounds * 3 / 2);
}

// A mapper where reading a byte again reports more matches than a resume may add at a byte:
// `wxaaaaaa` is begun by `w`, and read again from the `x` it goes down `xaaaaaay`, whose
// state holds `x` and the matches of `a` before it; the `z` breaks that line off there, which
// reports them all at once. The states of `wxaaaaaaz…` below it keep the step back, and the
// resumes of `xaaaa…` stand beside them.
TEST(ExchangeEngineDifferential, StatesThatKeepTheStepBackGiveTheLiteralRuns) {
    const std::string mapper =
        "xaaaaaaaaaaaaaaaaaaaay\nX\nx\nY\na\nA\n"
        "wxaaaaaazzzzzzzzzzzzzzzzzzzzzzzzq\nQ\nw\nW\n";
    PreparedRules prepared;
    ASSERT_TRUE(PrepareRules(prepared, RuleOptions{Direction::Forward}, mapper.c_str()));
    EXPECT_GT(prepared.matcher.resumes.steppingBack, 0u);
    EXPECT_EQ(prepared.matcher.resumes.steppingBackRule, 3u);
    EXPECT_GT(prepared.matcher.resumes.slotBits, 0u);
    const std::string wz = "wxaaaaaa" + std::string(25, 'z');
    const std::string xa = "x" + std::string(20, 'a');
    for (const std::string& target :
         {wz + "b", wz + wz + "q", xa + "b" + xa + "y", xa + xa + xa, wz + xa + "ay" + wz}) {
        for (int direction : {forward, reverse}) {
            const EngineRun literal = RunEngine(LiteralEngine(), direction, mapper, target);
            for (const NamedTuning& t : testTunings) {
                ASSERT_EQ(Describe(RunEngine(TunedEngine(t.tuning), direction, mapper, target)),
                          Describe(literal))
                    << t.name << ", direction " << direction << ", target \"" << target << "\"";
            }
        }
    }
}

}  // namespace

namespace {

struct OptionsUnderTuning {
    std::string name;
    RuleOptions options;
    EngineTuning tuning;
};

std::vector<OptionsUnderTuning> OptionsUnderEveryTuning() {
    const struct {
        const char* name;
        RuleOptions options;
    } optionSets[] = {
        {"whole words", {Direction::Forward, true, false, false}},
        {"ignore case", {Direction::Forward, false, true, false}},
        {"preserve case", {Direction::Forward, false, false, true}},
        {"whole words preserving case", {Direction::Forward, true, false, true}},
    };
    std::vector<OptionsUnderTuning> cases;
    for (const auto& set : optionSets) {
        for (const NamedTuning& t : testTunings) {
            cases.push_back({std::string(set.name) + ", " + t.name, set.options, t.tuning});
        }
    }
    return cases;
}

// Each matching option under each tuning, against the literal engine, over lines and targets
// of letters of both cases, word and other characters, UTF-8 and bytes that are not; whole
// targets and the same targets in blocks, as kestrova-cli streams them.
class DifferentialUnderOptions : public testing::TestWithParam<OptionsUnderTuning> {};

TEST_P(DifferentialUnderOptions, SameRunsAsTheLiteralEngine) {
    const OptionsUnderTuning& c = GetParam();
    CaseGenerator generate(20261225, &wordPieces);
    std::mt19937 random(11);
    auto arrival = [&random](ptrdiff_t left) {
        return std::uniform_int_distribution<ptrdiff_t>(1, left)(random);
    };
    std::vector<char> buffer;
    int withExchanges = 0, changedByOptions = 0;
    const int rounds = 1000;
    for (int round = 0; round < rounds; ++round) {
        std::string mapper = generate.Mapper();
        std::string target = generate.Target();
        for (int direction : {forward, reverse}) {
            EngineRun literal = RunEngine(LiteralEngine(c.options), direction, mapper, target);
            EngineRun fast = RunEngine(TunedEngine(c.tuning, c.options), direction, mapper, target);
            ASSERT_EQ(Describe(fast), Describe(literal))
                << c.name << ", direction " << direction << ", mapper \"" << Escaped(mapper)
                << "\", target \"" << Escaped(target) << "\"";
            withExchanges += literal.exchanges > 0;
            changedByOptions +=
                literal.output != RunEngine(LiteralEngine(), direction, mapper, target).output;
            BlocksRun blocks =
                RunInBlocks(c.tuning, direction, mapper, target, arrival, buffer, c.options);
            if (!blocks.ran) continue;
            ASSERT_TRUE(blocks.succeeded);
            ASSERT_EQ(blocks.output, literal.output)
                << c.name << " in blocks, direction " << direction << ", mapper \""
                << Escaped(mapper) << "\", target \"" << Escaped(target) << "\"";
            EXPECT_EQ(blocks.exchanges, literal.exchanges);
        }
    }
    // The cases reach what they are meant to: exchanges, and results that the options change.
    EXPECT_GT(withExchanges, rounds / 5);
    EXPECT_GT(changedByOptions, rounds / 10);
}

INSTANTIATE_TEST_SUITE_P(Options, DifferentialUnderOptions,
                         testing::ValuesIn(OptionsUnderEveryTuning()), DescriptionAsName());

}  // namespace
