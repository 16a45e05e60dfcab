/*
 * Drives the literal exchange engine with a heap that refuses a chosen request and checks which
 * output survives, then tries its growth and matching steps on their own. RefuseHeapRequest arms
 * the refusal before a call and 0 disarms it afterwards; the setting outlives the call, so a test
 * that left it armed would upset the next.
 */
#include "support/literal_exchange_engine.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "fakes/faults.h"
#include "support/engine_runs.h"

namespace {

TEST(LiteralExchangeEngine, RefusedGrowthKeepsWhatWasWritten) {
    // No rules: every byte is copied, and the block grows by exactly 1000 bytes of slack, so
    // the second heap request comes at byte 1002.
    const std::string target(3000, 'x');
    RefuseHeapRequest(2);
    EngineRun run = RunEngine(LiteralEngine(), forward, "", target);
    RefuseHeapRequest(0);
    EXPECT_EQ(run.result, 0);
    EXPECT_EQ(run.output, std::string(1001, 'x'));
    ASSERT_EQ(run.messages.size(), 1u);
    EXPECT_EQ(run.messages[0].text, "There happened a memory-allocation error.");
    EXPECT_EQ(run.messages[0].caption, "Kestrova Error");
}

TEST(LiteralExchangeEngine, RefusedFirstBlockLeavesNoOutput) {
    RefuseHeapRequest(1);
    EngineRun run = RunEngine(LiteralEngine(), forward, "a\nbb", "a");
    RefuseHeapRequest(0);
    EXPECT_EQ(run.result, 0);
    EXPECT_FALSE(run.hasBlock);
    ASSERT_EQ(run.messages.size(), 1u);
    EXPECT_EQ(run.messages[0].text, "There happened a memory-allocation error.");
}

TEST(ReserveOutput, GrowsByTheNeededSizePlusSlack) {
    OutputBuffer output{nullptr, nullptr};
    ptrdiff_t capacity = 0;
    RefuseHeapRequest(0);

    ASSERT_EQ(ReserveOutput(capacity, output, 1, 1000), 1);
    EXPECT_EQ(capacity, 1001);
    EXPECT_EQ(output.end - output.start, 1);
    // The 1 byte in use and these 1000 fill the 1001 exactly, so no second request is made.
    ASSERT_EQ(ReserveOutput(capacity, output, 1000, 1000), 1);
    EXPECT_EQ(HeapRequestCount(), 1);
    EXPECT_EQ(output.end - output.start, 1001);
    // Nothing is left, so the block grows to 1001 in use + 5 needed + 1000 slack = 2006.
    ASSERT_EQ(ReserveOutput(capacity, output, 5, 1000), 1);
    EXPECT_EQ(HeapRequestCount(), 2);
    EXPECT_EQ(capacity, 2006);

    output.start[0] = 'k';
    OutputBuffer before = output;
    // Counting starts anew with this call: two requests were made already, yet 1 refuses the next.
    RefuseHeapRequest(1);
    EXPECT_EQ(ReserveOutput(capacity, output, 2000, 1000), 0);
    RefuseHeapRequest(0);
    EXPECT_EQ(output.start, before.start);
    EXPECT_EQ(output.end, before.end);
    EXPECT_EQ(capacity, 2006);
    EXPECT_EQ(output.start[0], 'k');
    std::free(output.start);
}

TEST(MatchAtCursor, MatchesOnlyWholePatternsBeforeTheEnd) {
    const char target[] = "abcab";
    const char* cursor = target + 3;
    // Two bytes are left, so a pattern of three must fail and leave the cursor alone.
    EXPECT_EQ(MatchAtCursor(cursor, target + 5, "abc", 3, false), 0);
    EXPECT_EQ(cursor, target + 3);
    EXPECT_EQ(MatchAtCursor(cursor, target + 5, "ab", 2, false), 1);
    EXPECT_EQ(cursor, target + 5);
    cursor = target;
    EXPECT_EQ(MatchAtCursor(cursor, target + 5, "abd", 3, false), 0);
    EXPECT_EQ(cursor, target);
}

}  // namespace
