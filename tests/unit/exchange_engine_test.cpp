#include "exchange_engine.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "fake_window.h"
#include "faults.h"
#include "mapper_rules.h"
#include "test_names.h"

namespace {

const int forward = 1;
const int reverse = 0;

struct EngineRun {
    int result;
    std::string output;
    bool hasBlock;
};

// Runs the engine over exact-size copies of `mapper` (plus its NUL) and `target`, so that a
// read past either end is caught by the sanitizers.
EngineRun RunEngine(int direction, const std::string& mapper, const std::string& target) {
    ResetFakeWindow();
    std::vector<char> mapperText(mapper.begin(), mapper.end());
    mapperText.push_back('\0');
    char* targetBytes = static_cast<char*>(std::malloc(target.size() + 1));
    target.copy(targetBytes, target.size());

    OutputBuffer output{reinterpret_cast<char*>(1), reinterpret_cast<char*>(1)};
    int result = ExchangeEngine(direction, output, targetBytes, targetBytes + target.size(),
                                mapperText.data());
    EngineRun run{result, std::string(output.start, output.end), output.start != nullptr};
    std::free(output.start);
    std::free(targetBytes);
    return run;
}

struct ExchangeCase {
    const char* name;
    int direction;
    std::string mapper;
    std::string target;
    std::string output;
    int exchanges;
};

const ExchangeCase exchangeCases[] = {
    {"forward replaces every occurrence", forward, "cat\ndog\n", "cat concat", "dog condog", 2},
    {"reverse replaces second lines", reverse, "cat\ndog\n", "dog dogs", "cat cats", 2},
    {"mapper without rules copies", forward, " only a comment\n", "hello", "hello", 0},
    {"first rule wins over a longer one", forward, "a\nX\nab\nY", "ab", "Xb", 1},
    {"longer rule first wins", forward, "ab\nY\na\nX", "ab a", "Y X", 2},
    {"reverse takes the earlier of equal lines", reverse, "a\nX\nb\nX", "XX", "aa", 2},
    {"equal lines still count", forward, "a\na", "aaa", "aaa", 3},
    {"search line longer than the rest", forward, "abc\nZ", "xab", "xab", 0},
    {"NUL bytes are copied", forward, "a\nb", std::string("a\0a", 3), std::string("b\0b", 3), 2},
    {"replacement is not searched again", forward, "a\naa", "aa", "aaaa", 2},
    {"replacement may be longer or shorter", forward, "abc\nx\ny\nlong", "abcy", "xlong", 2},
    {"line breaks in the target are plain bytes", forward, "a\nb", "a\r\na", "b\r\nb", 2},
    {"rules after a corrupt one are never needed", forward, "a\nb\nc", "aaa", "bbb", 3},
};

class ExchangeTable : public testing::TestWithParam<ExchangeCase> {};

TEST_P(ExchangeTable, Transforms) {
    const ExchangeCase& c = GetParam();
    EngineRun run = RunEngine(c.direction, c.mapper, c.target);
    EXPECT_EQ(run.result, 1);
    EXPECT_EQ(run.output, c.output);
    EXPECT_EQ(exchangeCount, c.exchanges);
    EXPECT_TRUE(fakeWindow.messageBoxes.empty());
    ASSERT_EQ(fakeWindow.statusTexts.size(), 1u);
    EXPECT_EQ(fakeWindow.statusTexts[0], "Transforming...");
}

INSTANTIATE_TEST_SUITE_P(Cases, ExchangeTable, testing::ValuesIn(exchangeCases),
                         DescriptionAsName());

TEST(ExchangeEngine, EmptyTargetSucceedsWithoutBlockEvenWithCorruptMapper) {
    EngineRun run = RunEngine(forward, "a", "");
    EXPECT_EQ(run.result, 1);
    EXPECT_FALSE(run.hasBlock);
    EXPECT_EQ(exchangeCount, 0);
    EXPECT_TRUE(fakeWindow.messageBoxes.empty());
}

struct CorruptCase {
    const char* name;
    std::string mapper;
    std::string target;
    int rule;
    std::string writtenSoFar;
};

const CorruptCase corruptCases[] = {
    {"first rule incomplete", "a", "x", 1, ""},
    {"reported where earlier rules fail", "a\nb\nc", "aaXa", 2, "bb"},
    {"comment inside the third rule", "a\nb\nc\nd\ne\n f\ng", "acx", 3, "bd"},
};

TEST(ExchangeEngine, CorruptRuleReportedLazilyWithItsNumber) {
    for (const CorruptCase& c : corruptCases) {
        SCOPED_TRACE(c.name);
        EngineRun run = RunEngine(forward, c.mapper, c.target);
        EXPECT_EQ(run.result, 0);
        EXPECT_EQ(run.output, c.writtenSoFar);
        ASSERT_EQ(fakeWindow.messageBoxes.size(), 1u);
        EXPECT_EQ(fakeWindow.messageBoxes[0].text,
                  "The mapper file is corrupted at the rule " + std::to_string(c.rule) + ".");
        EXPECT_EQ(fakeWindow.messageBoxes[0].caption, "Kestrova Error");
    }
}

TEST(ExchangeEngine, RefusedGrowthKeepsWhatWasWritten) {
    // No rules: every byte is copied, and the block grows by exactly 1000 bytes of slack, so
    // the second heap request comes at byte 1002.
    const std::string target(3000, 'x');
    RefuseHeapRequest(2);
    EngineRun run = RunEngine(forward, "", target);
    RefuseHeapRequest(0);
    EXPECT_EQ(run.result, 0);
    EXPECT_EQ(run.output, std::string(1001, 'x'));
    ASSERT_EQ(fakeWindow.messageBoxes.size(), 1u);
    EXPECT_EQ(fakeWindow.messageBoxes[0].text, "There happened a memory-allocation error.");
    EXPECT_EQ(fakeWindow.messageBoxes[0].caption, "Kestrova Error");
}

TEST(ExchangeEngine, RefusedFirstBlockLeavesNoOutput) {
    RefuseHeapRequest(1);
    EngineRun run = RunEngine(forward, "a\nbb", "a");
    RefuseHeapRequest(0);
    EXPECT_EQ(run.result, 0);
    EXPECT_FALSE(run.hasBlock);
    ASSERT_EQ(fakeWindow.messageBoxes.size(), 1u);
    EXPECT_EQ(fakeWindow.messageBoxes[0].text, "There happened a memory-allocation error.");
}

TEST(ReserveOutput, GrowsByTheNeededSizePlusSlack) {
    OutputBuffer output{nullptr, nullptr};
    ptrdiff_t capacity = 0;
    RefuseHeapRequest(0);

    ASSERT_EQ(ReserveOutput(capacity, output, 1, 1000), 1);
    EXPECT_EQ(capacity, 1001);
    EXPECT_EQ(output.end - output.start, 1);
    ASSERT_EQ(ReserveOutput(capacity, output, 1000, 1000), 1);
    EXPECT_EQ(HeapRequestCount(), 1);
    EXPECT_EQ(output.end - output.start, 1001);
    ASSERT_EQ(ReserveOutput(capacity, output, 5, 1000), 1);
    EXPECT_EQ(HeapRequestCount(), 2);
    EXPECT_EQ(capacity, 2006);

    output.start[0] = 'k';
    OutputBuffer before = output;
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
    EXPECT_EQ(MatchAtCursor(cursor, target + 5, "abc", 3), 0);
    EXPECT_EQ(cursor, target + 3);
    EXPECT_EQ(MatchAtCursor(cursor, target + 5, "ab", 2), 1);
    EXPECT_EQ(cursor, target + 5);
    cursor = target;
    EXPECT_EQ(MatchAtCursor(cursor, target + 5, "abd", 3), 0);
    EXPECT_EQ(cursor, target);
}

// Random mappers and targets over the bytes that matter to the format: whatever comes, the
// engine either succeeds or shows exactly one message, and a run without exchanges is a copy.
TEST(ExchangeEngine, AnyBytesGiveAConsistentResult) {
    std::mt19937 random(20261222);
    const std::string mapperBytes = "ab \t\r\n";
    const std::string targetBytes = std::string("ab\n\0", 4);
    for (int round = 0; round < 3000; ++round) {
        std::string mapper, target;
        for (int i = random() % 24; i > 0; --i)
            mapper += mapperBytes[random() % mapperBytes.size()];
        for (int i = random() % 24; i > 0; --i)
            target += targetBytes[random() % targetBytes.size()];
        for (int direction : {forward, reverse}) {
            EngineRun run = RunEngine(direction, mapper, target);
            if (run.result == 1) {
                EXPECT_TRUE(fakeWindow.messageBoxes.empty());
                if (exchangeCount == 0) {
                    EXPECT_EQ(run.output, target);
                }
            } else {
                EXPECT_EQ(fakeWindow.messageBoxes.size(), 1u);
            }
        }
    }
}

}  // namespace
