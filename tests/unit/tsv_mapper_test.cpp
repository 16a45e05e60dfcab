// Mappers in .tsv through the engines: the rule list of a rule that deletes, read in Reverse,
// and the fast engine under each tuning against the literal one over mappers that only .tsv
// can write (escapes, spaces at either end, tabs, deletions).
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "engine/exchange_engine.h"
#include "engine/target_exchange.h"
#include "fakes/faults.h"
#include "support/engine_runs.h"
#include "support/literal_exchange_engine.h"

namespace {

const RuleOptions tsvForward{Direction::Forward, false, false, false, MapperFormat::Tsv};
const RuleOptions tsvReverse{Direction::Reverse, false, false, false, MapperFormat::Tsv};

// In Reverse a rule whose replacement is empty has an empty search line: it keeps its place
// and number, never fires, and the rules after it count as their own.
TEST(TsvRuleList, AnEmptySecondTextNeverFiresInReverse) {
    const char mapper[] = "gone\t\nb\\tc\tx\n";
    PreparedRules rules;
    ASSERT_TRUE(PrepareRules(rules, tsvReverse, mapper));
    ASSERT_EQ(rules.list.count, 2);
    EXPECT_EQ(rules.list.searches[0].length, 0);
    EXPECT_EQ(std::string(rules.list.searches[1].start, rules.list.searches[1].length), "x");
    EXPECT_EQ(rules.list.records[1].replacementLength, 3u);

    const std::string target = "gone x ";
    OutputBuffer output{nullptr, nullptr};
    uint64_t perRule[2] = {0, 0};
    ExchangeTally tally{0, perRule};
    EXPECT_EQ(ExchangeTarget(rules, output, target.data(), target.data() + target.size(), tally),
              BlockFailure::None);
    EXPECT_EQ(std::string(output.start, output.end), "gone b\tc ");
    std::free(output.start);
    EXPECT_EQ(tally.exchanges, 1);
    EXPECT_EQ(perRule[0], 0u);
    EXPECT_EQ(perRule[1], 1u);
}

// Both engines with the format of `options`, every matching option off.
Engine FastTsvEngine(const EngineTuning& tuning) {
    return [tuning](int direction, OutputBuffer& output, const char* cursor, const char* end,
                    const char* mapperText) {
        RuleOptions options = tsvForward;
        options.direction = DirectionOf(direction);
        return TunedExchangeEngine(tuning, options, output, cursor, end, mapperText);
    };
}

struct EnginesCase {
    const char* mapper;
    const char* target;
};

const EnginesCase enginesCases[] = {
    {"teh\tthe\nrecieve\treceive\n", "teh cat will recieve teh"},
    {"\\t\t    \n\\n\t\\r\\n\n", "a\tb\nc\t"},
    {"  \t \n a\tA \n", "x  a  a b"},
    {"a\t\nab\tX\nb\t\n", "aabbab"},  // Reverse: every second text but one is empty
    {"x\t\ny\t\n", "xyzyx"},          // Reverse: nothing can fire
    {"C:\\Users\tD:\\Home\n\\\\\t/\n", "C:\\Users\\me"},
    {"\xEF\xBB\xBF#kestrova: word\ncat\tdog\ncat\tmouse\n", "concat cat"},
    {"a\tb\nbroken\nc\td\n", "xyz"},  // corrupt, and only an empty target never reaches it
    {"a\tb\r\nb\ta\tc\r\n", "abba\r\n"},
    {"ab\tx\na\ty\nabc\tz\n", "abcabab"},
};

TEST(TsvEngines, TheFastEngineGivesTheLiteralEnginesRuns) {
    const Engine literal = LiteralEngine(tsvForward);
    for (const EnginesCase& c : enginesCases) {
        for (const NamedTuning& t : testTunings) {
            for (int direction : {forward, reverse}) {
                SCOPED_TRACE(std::string(t.name) + ", direction " + std::to_string(direction) +
                             ", mapper \"" + Escaped(c.mapper) + "\"");
                EngineRun expected = RunEngine(literal, direction, c.mapper, c.target);
                EngineRun fast = RunEngine(FastTsvEngine(t.tuning), direction, c.mapper, c.target);
                EXPECT_EQ(Describe(fast), Describe(expected));
            }
        }
    }
}

// What the literal engine, the reference, makes of a few of the cases.
TEST(TsvEngines, TheLiteralEngineReadsTheTsvTexts) {
    const Engine literal = LiteralEngine(tsvForward);
    EXPECT_EQ(RunEngine(literal, forward, enginesCases[0].mapper, enginesCases[0].target).output,
              "the cat will receive the");
    EXPECT_EQ(RunEngine(literal, forward, enginesCases[1].mapper, enginesCases[1].target).output,
              "a    b\r\nc    ");
    EXPECT_EQ(RunEngine(literal, reverse, enginesCases[3].mapper, "aXbX").output, "aabbab");
    EXPECT_EQ(RunEngine(literal, reverse, enginesCases[4].mapper, "xyz").output, "xyz");
    EXPECT_EQ(RunEngine(literal, forward, enginesCases[5].mapper, enginesCases[5].target).output,
              "D:\\Home/me");
    EngineRun corrupt = RunEngine(literal, forward, enginesCases[7].mapper, "xyz");
    EXPECT_EQ(corrupt.result, 0);
    ASSERT_EQ(corrupt.messages.size(), 1u);
    EXPECT_EQ(corrupt.messages[0].text, "The mapper file is corrupted at the rule 2.");
}

// The room for decoded texts is one more heap request of a run: refused, like any other, it
// stops the run with the memory message, in both engines.
TEST(TsvEngines, EveryRefusedRequestIsAMemoryShortage) {
    const std::string mapper = "a\\tb\tx\nc\t\n";
    const std::string target = "a\tbcc a\tb";
    for (const Engine& engine : {FastTsvEngine(defaultTuning), LiteralEngine(tsvForward)}) {
        RefuseHeapRequest(0);
        EngineRun full = RunEngine(engine, forward, mapper, target);
        EXPECT_EQ(full.output, "x x");
        int requests = HeapRequestCount();
        for (int n = 1; n <= requests; ++n) {
            SCOPED_TRACE("request " + std::to_string(n));
            RefuseHeapRequest(n);
            EngineRun run = RunEngine(engine, forward, mapper, target);
            EXPECT_EQ(run.result, 0);
            ASSERT_EQ(run.messages.size(), 1u);
            EXPECT_EQ(run.messages[0].text, "There happened a memory-allocation error.");
            EXPECT_EQ(full.output.compare(0, run.output.size(), run.output), 0);
        }
    }
    RefuseHeapRequest(0);
}

}  // namespace
