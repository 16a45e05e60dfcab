#include "cli/text_lines.h"

namespace {

StandingLine* standingLine = nullptr;
// How many StandingLineAside live now: the line is taken off by the first and put back by the
// last.
int asides = 0;

}  // namespace

void SetStandingLine(StandingLine* line) { standingLine = line; }

StandingLineAside::StandingLineAside() {
    if (asides++ == 0 && standingLine != nullptr) standingLine->TakeOff();
}

StandingLineAside::~StandingLineAside() {
    if (--asides != 0 || standingLine == nullptr) return;
    // A report of a dry run goes to standard output, which may hold it in its buffer; it is
    // out before the line is drawn again below it.
    std::fflush(stdout);
    standingLine->PutBack();
}

void WriteTextLine(std::FILE* stream, const char* line, size_t length) {
    StandingLineAside aside;
    WriteShownText(stream, line, length);
}
