// kestrova-cli's progress line: its text made from counts, and when it is drawn, redrawn and
// cleared, on a clock that the test moves, and around the lines of text written meanwhile.
#include "cli/progress_line.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "cli/text_lines.h"

namespace {

constexpr int64_t KiB = 1024;
constexpr int64_t MiB = 1024 * KiB;
constexpr int64_t GiB = 1024 * MiB;

struct FormatCase {
    ProgressCounts counts;  // bytes of the target, its size, bytes of the run, ms, done, count
    const char* line;
};

const FormatCase formatCases[] = {
    // A stream: its bytes, and the rate once time has passed.
    {{100, -1, 100, 0, 0, 1}, "100 B"},
    {{5 * MiB, -1, 5 * MiB, 2000, 0, 1}, "5.0 MiB  2.5 MiB/s"},
    // Bytes as a whole number up to the unit above, which begins where one decimal would round
    // to 1024.0: 1023.95 KiB is 1048524.8 bytes.
    {{1023, -1, 0, 0, 0, 1}, "1023 B"},
    {{1024, -1, 0, 0, 0, 1}, "1.0 KiB"},
    {{1048524, -1, 0, 0, 0, 1}, "1023.9 KiB"},
    {{1048525, -1, 0, 0, 0, 1}, "1.0 MiB"},
    {{3 * GiB + 512 * MiB, -1, 0, 0, 0, 1}, "3.5 GiB"},
    {{INT64_MAX, -1, 0, 0, 0, 1}, "8.0 EiB"},
    // A file: its size and share, and the time left at the run's rate, rounded up.
    {{25 * MiB, 100 * MiB, 25 * MiB, 10000, 0, 1},
     "25.0 MiB of 100.0 MiB, 25%  2.5 MiB/s  0:00:30 left"},
    {{0, 10 * GiB, MiB, 1000, 0, 1}, "0 B of 10.0 GiB, 0%  1.0 MiB/s  2:50:40 left"},
    // The rate is the run's, over every target so far: 1000 bytes in 500 ms.
    {{0, 4 * KiB, 1000, 500, 2, 5}, "2 of 5 files  0 B of 4.0 KiB, 0%  2.0 KiB/s  0:00:03 left"},
    // Without a rate of a byte a second there is no time left, nor beyond 10000 hours.
    {{0, 100, 0, 10, 0, 1}, "0 B of 100 B, 0%  0 B/s"},
    {{0, 10000 * 3600, 1, 1000, 0, 1}, "0 B of 34.3 MiB, 0%  1 B/s  10000:00:00 left"},
    {{0, 10000 * 3600 + 1, 1, 1000, 0, 1}, "0 B of 34.3 MiB, 0%  1 B/s"},
    {{0, INT64_MAX, 1, 1000, 0, 1}, "0 B of 8.0 EiB, 0%  1 B/s"},
    // A rate beyond any count of bytes: all of them in a millisecond.
    {{INT64_MAX, -1, INT64_MAX, 1, 0, 1}, "8.0 EiB  8000.0 EiB/s"},
    {{0, 0, 0, 10, 3, 4}, "3 of 4 files  0 B of 0 B, 100%  0 B/s"},
    // A walk of a tree does not know how many files it will find.
    {{0, -1, 0, 10, 7, unknownTargetCount}, "7 files done  0 B  0 B/s"},
    // A file that grew while it was read: the bytes alone.
    {{200, 100, 200, 1000, 0, 1}, "200 B  200 B/s"},
    // One target is not counted as files.
    {{7, 7, 7, 1000, 0, 1}, "7 B of 7 B, 100%  7 B/s  0:00:00 left"},
};

TEST(FormatProgressLine, TellsBytesSizeRateTimeLeftAndFiles) {
    for (const FormatCase& c : formatCases) {
        SCOPED_TRACE(c.line);
        char line[progressLineRoom];
        size_t length = FormatProgressLine(c.counts, line);
        EXPECT_EQ(std::string(line, length), c.line);
        EXPECT_EQ(line[length], '\0');
    }
}

// Every count at its widest still leaves the line within 80 columns, cut off and ended.
TEST(FormatProgressLine, StaysWithinTheTerminalsWidth) {
    char line[progressLineRoom];
    ProgressCounts widest = {INT64_MAX - 1, INT64_MAX, INT64_MAX, 1, INT32_MAX - 1, INT32_MAX};
    size_t length = FormatProgressLine(widest, line);
    EXPECT_EQ(length, progressLineRoom - 1);
    EXPECT_EQ(std::string(line).size(), length);
    EXPECT_EQ(std::string(line).rfind("2147483646 of 2147483647 files  8.0 EiB of 8.0 EiB, ", 0),
              0u)
        << line;
}

// The clock of the runs below.
int64_t now = 0;
int64_t TestClock() { return now; }

// One step of a run: the clock set to `at`, then one call.
struct Step {
    int64_t at;
    enum { Start, Advance, End, Report, Table } call;
    int64_t value = 0;  // the size for Start, the bytes for Advance
};

struct LineCase {
    const char* name;
    int columns;  // of the terminal; 0 where the line is not shown
    bool waits;
    int targetCount;
    std::vector<Step> steps;  // the line is made at 1000 ms, before the first
    std::string drawn;        // all that reaches the stream, the clearing at the end included
};

std::string Spaces(size_t count) { return std::string(count, ' '); }

const std::vector<LineCase>& LineCases() {
    // Two lines of the same length, so that the second needs no spaces after it.
    static const std::string first = "200 B of 1000 B, 20%  100 B/s  0:00:08 left";
    static const std::string second = "400 B of 1000 B, 40%  181 B/s  0:00:04 left";
    static const std::vector<LineCase> cases = {
        {"waits 2 s before the first drawing, then redraws at most every 200 ms",
         80,
         true,
         1,
         {{1000, Step::Start, 1000},
          {1500, Step::Advance, 100},
          {2999, Step::Advance, 0},
          {3000, Step::Advance, 100},
          {3100, Step::Advance, 100},
          {3199, Step::Advance, 0},
          {3200, Step::Advance, 100}},
         "\r" + first + "\r" + second + "\r" + Spaces(second.size()) + "\r"},
        {"with --progress from the first count; a shorter line is padded with spaces",
         80,
         false,
         2,
         {{1000, Step::Start, 100 * KiB},
          {1100, Step::Advance, 10},
          {1250, Step::End},
          {1250, Step::Start, -1}},
         "\r0 of 2 files  0 B of 100.0 KiB, 0%\r1 of 2 files  0 B  40 B/s" + Spaces(34 - 25) +
             "\r" + Spaces(25) + "\r"},
        {"a report takes the line off and puts it back at once",
         80,
         false,
         1,
         {{1000, Step::Start, 100}, {1050, Step::Report}},
         "\r0 B of 100 B, 0%\r" + Spaces(16) + "\rreport\n\r0 B of 100 B, 0%  0 B/s\r" +
             Spaces(23) + "\r"},
        {"a table keeps the line off until its last row",
         80,
         false,
         1,
         {{1000, Step::Start, 100}, {1100, Step::Table}},
         "\r0 B of 100 B, 0%\r" + Spaces(16) + "\rrow 1\nrow 2\n\r0 B of 100 B, 0%  0 B/s\r" +
             Spaces(23) + "\r"},
        {"a report before the first drawing comes alone, and the line after it waits",
         80,
         true,
         1,
         {{1000, Step::Start, -1}, {1100, Step::Report}, {2500, Step::Advance, 3000}},
         "report\n"},
        {"a narrow terminal gets the line up to its last column but one",
         20,
         false,
         1,
         {{1000, Step::Start, 100}, {1050, Step::Report}},
         "\r0 B of 100 B, 0%\r" + Spaces(16) + "\rreport\n\r0 B of 100 B, 0%  0\r" + Spaces(19) +
             "\r"},
        {"nothing where it is not shown, even from the first count",
         0,
         false,
         3,
         {{1000, Step::Start, 10}, {5000, Step::Advance, 10}, {5000, Step::Report}},
         "report\n"},
    };
    return cases;
}

std::string ReadAll(std::FILE* stream) {
    std::fflush(stream);
    std::rewind(stream);
    std::string bytes;
    char buffer[256];
    for (size_t count; (count = std::fread(buffer, 1, sizeof buffer, stream)) > 0;) {
        bytes.append(buffer, count);
    }
    return bytes;
}

TEST(ProgressLine, IsDrawnRedrawnAndClearedAroundTheLinesOfText) {
    for (const LineCase& c : LineCases()) {
        SCOPED_TRACE(c.name);
        std::FILE* stream = std::tmpfile();
        ASSERT_NE(stream, nullptr);
        now = 1000;
        {
            ProgressLine line(stream, c.columns, c.waits, c.targetCount, TestClock);
            for (const Step& step : c.steps) {
                now = step.at;
                switch (step.call) {
                    case Step::Start:
                        line.StartTarget(step.value);
                        break;
                    case Step::Advance:
                        line.Advance(step.value);
                        break;
                    case Step::End:
                        line.EndTarget();
                        break;
                    case Step::Report:
                        WriteTextLine(stream, "report\n", 7);
                        break;
                    case Step::Table: {
                        StandingLineAside aside;
                        WriteTextLine(stream, "row 1\n", 6);
                        WriteTextLine(stream, "row 2\n", 6);
                        break;
                    }
                }
            }
        }
        EXPECT_EQ(ReadAll(stream), c.drawn);
        // The line is given up with its run: a report after it comes alone.
        std::rewind(stream);
        WriteTextLine(stream, "after\n", 6);
        EXPECT_EQ(ReadAll(stream).substr(0, 6), "after\n");
        std::fclose(stream);
    }
}

}  // namespace
