// How far a long run of kestrova-cli has come, on one line at the foot of the terminal that
// standard error shows: the bytes of the target done, of its size where that is known, the
// rate and the time left, and with several targets how many are done. The line is redrawn in
// place (a carriage return, the line, spaces over what is left of the last one) a few times a
// second at most, and cleared at the end of the run; the lines of text written meanwhile go
// around it (text_lines.h). It is drawn by the thread that runs the targets, which reads and
// delivers their blocks, never by the engine's workers.
//
// The line's text is made from counts and a time alone (FormatProgressLine), and the clock is
// given, so that both can be tried without a terminal or a wait.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "cli/text_lines.h"

// What the progress line tells, as the run has counted it.
struct ProgressCounts {
    int64_t targetBytes;          // of the target under way, whose results have been delivered
    int64_t targetSize;           // its size where it is a regular file, else -1
    int64_t runBytes;             // of every target so far, which the rate is taken over
    int64_t elapsedMilliseconds;  // since the run began
    int targetsDone;
    int targetCount;  // the files are counted only where there are several, or not known
};

// The number of targets of a run that finds them as it goes: only those done are told.
constexpr int unknownTargetCount = -1;

// The room for the line, its NUL included: it stays within a terminal of 80 columns, so that
// its carriage return takes the cursor back to its start, never to a row it wrapped onto.
constexpr size_t progressLineRoom = 80;

// Writes the line for `counts` into `line`, such as "2 of 5 files  12.5 MiB of 100.0 MiB, 12%
// 25.0 MiB/s  0:00:04 left", and returns its length. The size, its share and the time left are
// told only while the bytes done are within the size (a file may grow while it is read), the
// rate only once time has passed, the time left only at a rate of 1 byte a second or more and
// up to 10000 hours.
size_t FormatProgressLine(const ProgressCounts& counts, char (&line)[progressLineRoom]);

// Milliseconds on a clock that only goes forward, from some fixed moment.
int64_t SteadyMilliseconds();

// The progress line of one run, on `stream`. While it lives it is the standing line of the
// lines of text; it is cleared and given up when it is destroyed.
class ProgressLine final : public StandingLine {
public:
    // The line is drawn on a terminal of `columns` columns, within them, or never where they
    // are 0; and where `waits`, only once the run has lasted firstDrawMilliseconds: a short
    // run ends before it would be worth reading.
    ProgressLine(std::FILE* stream, int columns, bool waits, int targetCount,
                 int64_t (*clock)() = SteadyMilliseconds);
    ~ProgressLine();
    ProgressLine(const ProgressLine&) = delete;
    ProgressLine& operator=(const ProgressLine&) = delete;

    // A target begins, of `size` bytes, or -1 where its size is not known.
    void StartTarget(int64_t size);
    // The results of `bytes` more of the target have been delivered.
    void Advance(int64_t bytes);
    // The target is done, whether or not it succeeded.
    void EndTarget();

    void TakeOff() override;
    void PutBack() override;

    static constexpr int64_t firstDrawMilliseconds = 2000;
    static constexpr int64_t redrawMilliseconds = 200;

private:
    void DrawIfDue();
    void Draw();
    // Writes a carriage return, `text` and spaces up to the length of the line last drawn.
    void Overwrite(const char* text, size_t length);

    std::FILE* const stream_;
    const bool shown_;
    // The longest line drawn: one that filled the last column would take the cursor onto the
    // next row on some terminals, out of reach of the carriage return.
    const size_t longest_;
    const bool waits_;
    int64_t (*const clock_)();
    const int64_t start_;
    ProgressCounts counts_;
    bool drawn_ = false;     // the line is on the terminal now
    bool takenOff_ = false;  // it was, until a line of text took it off
    int64_t lastDraw_ = 0;
    size_t lastLength_ = 0;
};
