/*
 * Checks the exchange at several depths: whole targets through the window's entry point, the
 * engine beneath it that reports by return value and shows nothing, the pipeline that takes a
 * target in blocks, and the probe that traces an output byte back to its source. The corrupt and
 * shortage tables feed both the window tests and the quiet ones, so a changed case alters both.
 * Heap refusal and the fake window are global state: runs reset the window, and the tests that
 * refuse requests turn refusal off at their end.
 */
#include "engine/exchange_engine.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "engine/block_pipeline.h"
#include "engine/target_exchange.h"
#include "fakes/faults.h"
#include "support/engine_runs.h"
#include "test_names.h"

namespace {

// Every behaviour below holds for the literal engine, and for the fast one under each
// tuning.
struct NamedEngine {
    std::string name;
    Engine engine;
};

// A tuning added to testTunings joins every test that loops over the engines, with its name in the
// failure trace.
std::vector<NamedEngine> Engines() {
    std::vector<NamedEngine> engines{{"literal", LiteralEngine()}};
    for (const NamedTuning& t : testTunings) {
        engines.push_back({std::string("fast, ") + t.name, TunedEngine(t.tuning)});
    }
    return engines;
}

const std::vector<NamedEngine> engines = Engines();

struct ExchangeCase {
    const char* name;
    int direction;
    std::string mapper;
    std::string target;
    // The whole expected output; a run that stops early belongs in corruptCases instead, as the
    // table's test demands result 1.
    std::string output;
    // Counts replacements made, even where a line is replaced by itself: `a` to `a` over `aaa` is
    // 3.
    int exchanges;
};

// The position decides first and the rule order second. With `bc` before `ab`, the target `abc`
// gives `Yc`, since `ab` starts at 0 and `bc` only at 1. With `a` before `ab`, both start at 0, so
// the earlier rule wins and `ab` gives `Xb`. After a replacement the scan goes on behind the match
// in the target, which is why `a` to `aa` turns `aa` into `aaaa` and ends.
const ExchangeCase exchangeCases[] = {
    {"forward replaces every occurrence", forward, "cat\ndog\n", "cat concat", "dog condog", 2},
    {"reverse replaces second lines", reverse, "cat\ndog\n", "dog dogs", "cat cats", 2},
    {"mapper without rules copies", forward, " only a comment\n", "hello", "hello", 0},
    {"first rule wins over a longer one", forward, "a\nX\nab\nY", "ab", "Xb", 1},
    {"longer rule first wins", forward, "ab\nY\na\nX", "ab a", "Y X", 2},
    {"the nearest start wins over an earlier rule", forward, "bc\nX\nab\nY", "abc", "Yc", 1},
    {"a match that starts earlier wins over a shorter one inside it", forward,
     "at\nX\nlate it f\nY\nflatfoots\nZ", "flate it f", "fY", 1},
    {"a failed long rule gives way to a short one", forward, "abcd\nX\nbc\nY", "abce", "aYe", 1},
    {"reverse takes the earlier of equal lines", reverse, "a\nX\nb\nX", "XX", "aa", 2},
    {"a repeated search line never wins", forward, "a\nX\na\nY", "aa", "XX", 2},
    {"equal lines still count", forward, "a\na", "aaa", "aaa", 3},
    {"search line longer than the rest", forward, "abc\nZ", "xab", "xab", 0},
    {"NUL bytes are copied", forward, "a\nb", std::string("a\0a", 3), std::string("b\0b", 3), 2},
    {"replacement is not searched again", forward, "a\naa", "aa", "aaaa", 2},
    {"replacement may be longer or shorter", forward, "abc\nx\ny\nlong", "abcy", "xlong", 2},
    {"line breaks in the target are plain bytes", forward, "a\nb", "a\r\na", "b\r\nb", 2},
    {"rules after a corrupt one are never needed", forward, "a\nb\nc", "aaa", "bbb", 3},
    {"bytes of every value", forward, "\xff\x80\n\x01", "\xff\x80\xff", "\x01\xff", 1},
};

class ExchangeTable : public testing::TestWithParam<ExchangeCase> {};

TEST_P(ExchangeTable, Transforms) {
    const ExchangeCase& c = GetParam();
    for (const NamedEngine& e : engines) {
        SCOPED_TRACE(e.name);
        EngineRun run = RunEngine(e.engine, c.direction, c.mapper, c.target);
        EXPECT_EQ(run.result, 1);
        EXPECT_EQ(run.output, c.output);
        EXPECT_EQ(run.exchanges, c.exchanges);
        EXPECT_TRUE(run.messages.empty());
        // Asserted so that the index below is in range; a run announces itself once, however many
        // exchanges it makes.
        ASSERT_EQ(run.statusTexts.size(), 1u);
        EXPECT_EQ(run.statusTexts[0], "Transforming...");
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, ExchangeTable, testing::ValuesIn(exchangeCases),
                         DescriptionAsName());

// The window numbers the directions 1 and 0, and takes any other nonzero number as Forward.
TEST(ExchangeEngine, AnyNonzeroDirectionIsForward) {
    for (const NamedEngine& e : engines) {
        SCOPED_TRACE(e.name);
        EXPECT_EQ(Describe(RunEngine(e.engine, -2, "cat\ndog\n", "cat dog")),
                  Describe(RunEngine(e.engine, forward, "cat\ndog\n", "cat dog")));
    }
}

TEST(ExchangeEngine, EmptyTargetSucceedsWithoutBlockEvenWithCorruptMapper) {
    for (const NamedEngine& e : engines) {
        SCOPED_TRACE(e.name);
        // The mapper `a` has no second line, so its only rule is corrupt. That is met only when a
        // position of the target has to try the rule, and an empty target has none.
        EngineRun run = RunEngine(e.engine, forward, "a", "");
        EXPECT_EQ(run.result, 1);
        EXPECT_FALSE(run.hasBlock);
        EXPECT_EQ(run.exchanges, 0);
        EXPECT_TRUE(run.messages.empty());
        EXPECT_EQ(run.statusTexts.size(), 1u);
    }
}

struct CorruptCase {
    const char* name;
    std::string mapper;
    std::string target;
    // Counted from 1, as the message shows it.
    int rule;
    // What the rules before the corrupt one had produced when the run stopped; it is kept in the
    // output, not thrown away.
    std::string writtenSoFar;
};

// A position that no earlier rule matches is what brings the corrupt rule up. In `aaXa` the first
// rule turns both `a` into `b`, fails at `X`, and the incomplete rule 2 stops the run with `bb`;
// the last `a` is never reached. In the NUL case the mapper ends after `c`, so rule 2 lacks its
// second line and is reported at the `c` of the target, although its first line would match there.
const CorruptCase corruptCases[] = {
    {"first rule incomplete", "a", "x", 1, ""},
    {"reported where earlier rules fail", "a\nb\nc", "aaXa", 2, "bb"},
    {"comment inside the third rule", "a\nb\nc\nd\ne\n f\ng", "acx", 3, "bd"},
    {"target covered by earlier rules ends first", "ab\nX\nc", "ababx", 2, "XX"},
    {"NUL in the mapper cuts a rule", std::string("a\nb\nc\0\nd", 8), "ac", 2, "b"},
};

// Result 0 comes with exactly one box and with the partial output still handed over.
TEST(ExchangeEngine, CorruptRuleReportedLazilyWithItsNumber) {
    for (const CorruptCase& c : corruptCases) {
        for (const NamedEngine& e : engines) {
            SCOPED_TRACE(std::string(c.name) + ", " + e.name);
            EngineRun run = RunEngine(e.engine, forward, c.mapper, c.target);
            EXPECT_EQ(run.result, 0);
            EXPECT_EQ(run.output, c.writtenSoFar);
            ASSERT_EQ(run.messages.size(), 1u);
            EXPECT_EQ(run.messages[0].text,
                      "The mapper file is corrupted at the rule " + std::to_string(c.rule) + ".");
            EXPECT_EQ(run.messages[0].caption, "Kestrova Error");
        }
    }
}

struct ShortageCase {
    const char* name;
    std::string mapper;
    std::string target;
};

// Rule i turns `w<i>` into `r<i>`, the rules parted by CR LF. Shorter numbers come first and win:
// in `w299` the rule of `w2` matches, and `99` is copied, which reads the same as if rule 299 had
// been used.
std::string ManyRules(int count) {
    std::string mapper;
    for (int i = 0; i < count; ++i)
        mapper += "w" + std::to_string(i) + "\nr" + std::to_string(i) + "\r\n";
    return mapper;
}

// Each case leans on a different kind of allocation: the output alone, an output that must grow
// from 60 bytes to 6000, and the storage for 300 rules.
const ShortageCase shortageCases[] = {
    {"plain copy", "", "some text"},
    {"output outgrows the target many times", "a\n" + std::string(100, 'x'), std::string(60, 'a')},
    {"rule list and tables of many rules", ManyRules(300), "w1 w299 w30 w3"},
};

// Refusing any one heap request of a run, the first to the last, stops the run with the
// memory message, and what it leaves in the output is the start of the full result.
TEST(ExchangeEngine, EveryRefusedRequestIsAMemoryShortage) {
    for (const ShortageCase& c : shortageCases) {
        for (const NamedTuning& t : testTunings) {
            SCOPED_TRACE(std::string(c.name) + ", " + t.name);
            const Engine engine = TunedEngine(t.tuning);
            // 0 refuses nothing. This run gives the result to compare with, and the count read
            // after it sets how far the loop below goes, so nothing else may run between the two.
            RefuseHeapRequest(0);
            EngineRun full = RunEngine(engine, forward, c.mapper, c.target);
            int requests = HeapRequestCount();
            for (int n = 1; n <= requests; ++n) {
                SCOPED_TRACE("request " + std::to_string(n));
                RefuseHeapRequest(n);
                EngineRun run = RunEngine(engine, forward, c.mapper, c.target);
                EXPECT_EQ(run.result, 0);
                ASSERT_EQ(run.messages.size(), 1u);
                EXPECT_EQ(run.messages[0].text, "There happened a memory-allocation error.");
                EXPECT_EQ(run.messages[0].caption, "Kestrova Error");
                // Compares only as many leading bytes as the stopped run wrote; an empty output
                // passes too.
                EXPECT_EQ(full.output.compare(0, run.output.size(), run.output), 0);
            }
            // One past the last request is never reached, so the run must equal the full one. This
            // shows that the count was complete and that the shortages before left nothing behind
            // that changes a later run.
            RefuseHeapRequest(requests + 1);
            EXPECT_EQ(Describe(RunEngine(engine, forward, c.mapper, c.target)), Describe(full));
        }
    }
    // The refusal is global and would otherwise carry over into the tests that follow.
    RefuseHeapRequest(0);
}

// The engine below the window's ExchangeEngine, run over a whole target as that runs it:
// what it told, and whether the window was left as it was, without a box or a status text.
struct QuietRun {
    BlockFailure failure;
    int corruptRule;
    std::string output;
    bool windowUntouched;
};

// Always Forward. Unlike RunEngine it goes around the window's entry point, so the failure comes
// back as a value, and the box and status lists must stay empty.
QuietRun RunQuietly(const EngineTuning& tuning, const std::string& mapper,
                    const std::string& target) {
    ResetFakeWindow();
    const std::vector<char> targetBytes(target.begin(), target.end());
    const char* cursor = targetBytes.data();
    PreparedRules rules;
    OutputBuffer output{nullptr, nullptr};
    ExchangeTally tally{0, nullptr};
    // The exchange runs only over rules that were prepared; a false from PrepareRules counts as a
    // memory shortage, since a corrupt rule does not make it fail but shows up later, in the
    // exchange.
    const BlockFailure failure =
        PrepareRules(rules, {Direction::Forward}, mapper.c_str(), tuning)
            ? ExchangeTarget(rules, output, cursor, cursor + targetBytes.size(), tally)
            : BlockFailure::OutOfMemory;
    // Copied before the free below. Where no block was made both pointers are still null, which
    // gives an empty string.
    QuietRun run{failure, rules.list.corruptRule, std::string(output.start, output.end),
                 fakeWindow.messageBoxes.empty() && fakeWindow.statusTexts.empty()};
    std::free(output.start);
    return run;
}

TEST(QuietEngine, ARefusedRequestIsToldAndShowsNothing) {
    for (const ShortageCase& c : shortageCases) {
        for (const NamedTuning& t : testTunings) {
            SCOPED_TRACE(std::string(c.name) + ", " + t.name);
            RefuseHeapRequest(0);
            // Does two jobs: it proves that the case succeeds when nothing is refused, and it
            // makes the requests that are counted next.
            EXPECT_EQ(RunQuietly(t.tuning, c.mapper, c.target).failure, BlockFailure::None);
            int requests = HeapRequestCount();
            for (int n = 1; n <= requests; ++n) {
                SCOPED_TRACE("request " + std::to_string(n));
                RefuseHeapRequest(n);
                QuietRun run = RunQuietly(t.tuning, c.mapper, c.target);
                EXPECT_EQ(run.failure, BlockFailure::OutOfMemory);
                EXPECT_TRUE(run.windowUntouched);
            }
        }
    }
    RefuseHeapRequest(0);
}

TEST(QuietEngine, ACorruptRuleIsToldWithItsNumberAndShowsNothing) {
    for (const CorruptCase& c : corruptCases) {
        for (const NamedTuning& t : testTunings) {
            SCOPED_TRACE(std::string(c.name) + ", " + t.name);
            QuietRun run = RunQuietly(t.tuning, c.mapper, c.target);
            EXPECT_EQ(run.failure, BlockFailure::CorruptRule);
            // The quiet engine numbers rules from 1 as well, so the table serves both tests
            // unchanged.
            EXPECT_EQ(run.corruptRule, c.rule);
            EXPECT_EQ(run.output, c.writtenSoFar);
            EXPECT_TRUE(run.windowUntouched);
        }
    }
}

// Blocks given as they are listed, and their results joined.
class ListedBlocks final : public BlockSource {
public:
    // Keeps a reference, and the slots point into the strings themselves, so the list must outlive
    // the run and stay unchanged during it.
    explicit ListedBlocks(const std::vector<std::string>& blocks) : blocks_(blocks) {}

    Step Next(PipelineSlot& slot) override {
        if (next_ == blocks_.size()) return Step::End;
        const std::string& block = blocks_[next_++];
        slot.start = block.data();
        slot.end = block.data() + block.size();
        return Step::Block;
    }

    // The blocks are all in memory from the start, so there is never anything to wait for, the end
    // included.
    bool NextIsReady() override { return true; }

private:
    const std::vector<std::string>& blocks_;
    size_t next_ = 0;
};

class JoinedResults final : public BlockSink {
public:
    // Appends a copy, so the text does not depend on the slot's buffer after the call. The order
    // of the calls is the order of the text.
    bool Deliver(const PipelineSlot& slot) override {
        text.append(slot.output.buffer.start, slot.output.buffer.end);
        return true;
    }

    std::string text;
};

// A run that a block's corrupt rule ends tells so, with nothing shown and nothing after the
// block delivered; the next run starts afresh.
TEST(BlockPipeline, TellsWhatEndedARunAndShowsNothing) {
    // Under the mapper `a`, `b`, `c` only rule 2 is corrupt. The block `aa` gives `bb`; `aXa`
    // needs rule 2 at its `X` and fails, and not even the `b` made before the `X` is delivered;
    // the last `a` would add another `b` if it came through. So the joined text must be exactly
    // `bb`.
    const std::vector<std::string> failing = {"aa", "aXa", "a"};
    const std::vector<std::string> passing = {"a", "aa"};
    for (const NamedTuning& t : testTunings) {
        SCOPED_TRACE(t.name);
        ResetFakeWindow();
        PreparedRules rules;
        // Preparing succeeds in spite of the incomplete second rule, which is only reported once a
        // block needs it.
        ASSERT_TRUE(PrepareRules(rules, {Direction::Forward}, "a\nb\nc", t.tuning));
        BlockPipeline pipeline(rules, false, rules.tuning.threads);
        ExchangeTally tally{0, nullptr};

        ListedBlocks failingBlocks(failing);
        JoinedResults failed;
        EXPECT_EQ(pipeline.Run(failingBlocks, failed, tally), PipelineEnd::ExchangeFailed);
        EXPECT_EQ(pipeline.Failure(), BlockFailure::CorruptRule);
        EXPECT_EQ(failed.text, "bb");

        // The same pipeline is used again on purpose: the failure of the first run must be
        // cleared, and no block left over from it may reach the new sink. `a` and `aa` give `bbb`.
        ListedBlocks passingBlocks(passing);
        JoinedResults passed;
        EXPECT_EQ(pipeline.Run(passingBlocks, passed, tally), PipelineEnd::Done);
        EXPECT_EQ(pipeline.Failure(), BlockFailure::None);
        EXPECT_EQ(passed.text, "bbb");

        EXPECT_TRUE(fakeWindow.messageBoxes.empty());
        EXPECT_TRUE(fakeWindow.statusTexts.empty());
    }
}

}  // namespace

namespace {

// A question about one byte of a block's result, and the step that the answer names.
struct ProbeCase {
    const char* name;
    std::string mapper;
    std::string block;
    // An offset into the block's result, not into the block. In `yyXbc`, made from `aXbc`, offset
    // 3 is the `b`, which stood at 2 in the block.
    ptrdiff_t outputAt;
    // Counted from 0, unlike the number of a corrupt rule; noRule marks a byte that was copied or
    // lies past the end.
    uint32_t rule;
    // For a replaced byte this is where the match begins, whichever byte of the replacement was
    // asked for: offset 3 of `aXzz` is the second `z`, and the answer is 2, the start of `bc`.
    ptrdiff_t inputAt;
};

// "aXbc" becomes "yyXbc" under the first mapper, "aXzz" under the second.
const ProbeCase probeCases[] = {
    {"in a replacement", "a\nyy\n", "aXbc", 1, 0, 0},
    {"copied before a match", "bc\nzz\n", "aXbc", 1, noRule, 1},
    {"in the replacement after the bytes copied", "bc\nzz\n", "aXbc", 3, 0, 2},
    {"copied after the last match", "a\nyy\n", "aXbc", 3, noRule, 2},
    {"past the result's end", "a\nyy\n", "aXbc", 9, noRule, 4},
};

// The probe names the step that wrote a byte of the result: the rule and where its match
// begins, or where the byte was copied from, or the block's length past the result's end.
TEST(ExchangeProbe, NamesTheStepThatWroteAByte) {
    for (const ProbeCase& c : probeCases) {
        SCOPED_TRACE(c.name);
        PreparedRules rules;
        ASSERT_TRUE(PrepareRules(rules, RuleOptions{Direction::Forward}, c.mapper.c_str()));
        ScanRoom room;
        BlockOutput output{{nullptr, nullptr}, 0};
        ExchangeTally tally{0, nullptr};
        ExchangeProbe probe{c.outputAt, 0, 0};
        const char* block = c.block.data();
        EXPECT_EQ(ExchangeBlock(rules, room, output, block, block + c.block.size(), tally, &probe),
                  BlockFailure::None);
        // The probe holds only numbers, so it can still be read once the output is gone.
        std::free(output.buffer.start);
        EXPECT_EQ(probe.rule, c.rule);
        EXPECT_EQ(probe.inputAt, c.inputAt);
    }
}

}  // namespace
