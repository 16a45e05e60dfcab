#include "cli/progress_line.h"

#include <algorithm>
#include <chrono>
#include <cinttypes>
#include <cmath>
#include <cstdarg>
#include <cstring>

#include "common/buffer_sizes.h"
#include "common/string_table.h"

namespace {

// Room for one number with its unit, such as "1023.9 MiB/s" or "12:00:59".
constexpr size_t pieceRoom = 32;

// The units of the sizes, each 1024 times the one before.
const char* const units[] = {"B", "KiB", "MiB", "GiB", "TiB", "PiB", "EiB"};
constexpr int unitCount = sizeof units / sizeof units[0];

// Writes `bytes` in the largest unit that keeps the number at 1 or above: bytes as a whole
// number, every other unit with one decimal. 1023.96 KiB would round to "1024.0 KiB", so the
// unit above is taken from 1023.95 on. A rate may lie beyond any count of bytes, so the number
// is a double: it is exact up to 2^53.
void FormatSize(double bytes, char (&piece)[pieceRoom]) {
    double value = bytes;
    int unit = 0;
    while (value >= 1023.95 && unit + 1 < unitCount) {
        value /= 1024;
        ++unit;
    }
    if (unit == 0) {
        std::snprintf(piece, sizeof piece, "%.0f B", std::floor(bytes));
    } else {
        std::snprintf(piece, sizeof piece, "%.1f %s", value, units[unit]);
    }
}

// The longest time left that is told: beyond it the rate says more than a time would.
constexpr double longestTimeLeft = 10000.0 * 3600;

// Writes `seconds` as hours, minutes and seconds: "0:00:07", "12:30:00".
void FormatDuration(int64_t seconds, char (&piece)[pieceRoom]) {
    std::snprintf(piece, sizeof piece, "%" PRId64 ":%02d:%02d", seconds / 3600,
                  static_cast<int>(seconds / 60 % 60), static_cast<int>(seconds % 60));
}

// Appends to the line being made in `line`, of which `used` bytes are made, the piece that
// `format` makes of its values, after two spaces unless it is the first. What finds no room is
// cut off.
void AppendPiece(char (&line)[progressLineRoom], size_t& used, const char* format, ...) {
    static const char separator[] = "  ";
    if (used > 0 && used + sizeof separator <= sizeof line) {
        std::memcpy(line + used, separator, sizeof separator);
        used += sizeof separator - 1;
    }
    va_list values;
    va_start(values, format);
    int added = std::vsnprintf(line + used, sizeof line - used, format, values);
    va_end(values);
    if (added > 0) used = std::min(used + static_cast<size_t>(added), sizeof line - 1);
}

// The piece `textId` of the string table, which takes the values given with it.
struct LoadedText {
    explicit LoadedText(int textId) { CopyStringTableText(textId, text, sizeof text); }
    char text[textLimit];
};

}  // namespace

size_t FormatProgressLine(const ProgressCounts& counts, char (&line)[progressLineRoom]) {
    size_t used = 0;
    line[0] = '\0';
    if (counts.targetCount == unknownTargetCount) {
        AppendPiece(line, used, LoadedText(IDS_PROGRESS_FILES_DONE).text, counts.targetsDone);
    } else if (counts.targetCount > 1) {
        AppendPiece(line, used, LoadedText(IDS_PROGRESS_FILES).text, counts.targetsDone,
                    counts.targetCount);
    }
    char done[pieceRoom];
    FormatSize(static_cast<double>(counts.targetBytes), done);
    const bool sizeKnown = counts.targetSize >= 0 && counts.targetBytes <= counts.targetSize;
    if (sizeKnown) {
        char size[pieceRoom];
        FormatSize(static_cast<double>(counts.targetSize), size);
        // An empty file is done as soon as it is begun.
        int share = counts.targetSize == 0
                        ? 100
                        : static_cast<int>(100.0 * static_cast<double>(counts.targetBytes) /
                                           static_cast<double>(counts.targetSize));
        AppendPiece(line, used, LoadedText(IDS_PROGRESS_BYTES_OF_SIZE).text, done, size, share);
    } else {
        AppendPiece(line, used, "%s", done);
    }
    if (counts.elapsedMilliseconds <= 0) return used;
    const double rate = static_cast<double>(counts.runBytes) * 1000.0 /
                        static_cast<double>(counts.elapsedMilliseconds);
    char rateText[pieceRoom];
    FormatSize(rate, rateText);
    AppendPiece(line, used, "%s/s", rateText);
    const double left =
        rate >= 1.0 ? std::ceil(static_cast<double>(counts.targetSize - counts.targetBytes) / rate)
                    : 0;
    if (sizeKnown && rate >= 1.0 && left <= longestTimeLeft) {
        char leftText[pieceRoom];
        FormatDuration(static_cast<int64_t>(left), leftText);
        AppendPiece(line, used, LoadedText(IDS_PROGRESS_TIME_LEFT).text, leftText);
    }
    return used;
}

int64_t SteadyMilliseconds() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

ProgressLine::ProgressLine(std::FILE* stream, int columns, bool waits, int targetCount,
                           int64_t (*clock)())
    : stream_(stream),
      shown_(columns > 0),
      longest_(columns > 0 ? std::min(static_cast<size_t>(columns) - 1, progressLineRoom - 1) : 0),
      waits_(waits),
      clock_(clock),
      start_(clock()),
      counts_{0, -1, 0, 0, 0, targetCount} {
    if (shown_) SetStandingLine(this);
}

ProgressLine::~ProgressLine() {
    if (!shown_) return;
    TakeOff();
    SetStandingLine(nullptr);
}

void ProgressLine::StartTarget(int64_t size) {
    counts_.targetBytes = 0;
    counts_.targetSize = size;
    DrawIfDue();
}

void ProgressLine::Advance(int64_t bytes) {
    counts_.targetBytes += bytes;
    counts_.runBytes += bytes;
    DrawIfDue();
}

void ProgressLine::EndTarget() {
    ++counts_.targetsDone;
    counts_.targetBytes = 0;
    counts_.targetSize = -1;
}

void ProgressLine::DrawIfDue() {
    if (!shown_ || takenOff_) return;
    const int64_t now = clock_();
    const bool due = drawn_ ? now - lastDraw_ >= redrawMilliseconds
                            : !waits_ || now - start_ >= firstDrawMilliseconds;
    if (due) Draw();
}

void ProgressLine::Draw() {
    lastDraw_ = clock_();
    counts_.elapsedMilliseconds = lastDraw_ - start_;
    char line[progressLineRoom];
    size_t length = std::min(FormatProgressLine(counts_, line), longest_);
    Overwrite(line, length);
    lastLength_ = length;
    drawn_ = true;
}

void ProgressLine::Overwrite(const char* text, size_t length) {
    // A carriage return, the text and the spaces over the rest of the last line.
    char drawing[1 + 2 * progressLineRoom];
    size_t used = 0;
    drawing[used++] = '\r';
    std::memcpy(drawing + used, text, length);
    used += length;
    if (lastLength_ > length) {
        std::memset(drawing + used, ' ', lastLength_ - length);
        used += lastLength_ - length;
    }
    WriteShownText(stream_, drawing, used);
    std::fflush(stream_);
}

void ProgressLine::TakeOff() {
    if (!drawn_) return;
    // Spaces over the whole line, then back to its start for the text that takes its place.
    Overwrite("", 0);
    WriteShownText(stream_, "\r", 1);
    std::fflush(stream_);
    lastLength_ = 0;
    drawn_ = false;
    takenOff_ = true;
}

void ProgressLine::PutBack() {
    if (!takenOff_) return;
    takenOff_ = false;
    Draw();
}
