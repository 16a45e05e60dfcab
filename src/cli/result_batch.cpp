/*
 * Fills the slots of one array in turn: Next readies the slot at count_, Keep counts it in, and
 * Commit hands the slots below count_ to a single commit and starts again from the first. Prepare
 * must have succeeded before, since it sizes the array.
 */
#include "cli/result_batch.h"

#include "files/transform_report.h"

bool ResultBatch::Prepare(const CommandLine& line) {
    bool eachTargetShown = line.verbose || line.dryRun || line.stats == RuleStats::EachTarget;
    limit_ = line.inPlace && !eachTargetShown ? ReplacementBatchLimit() : 1;
    return waiting_.Resize(static_cast<size_t>(limit_));
}

WaitingTarget& ResultBatch::Next() {
    // Once count_ has reached limit_ this slot lies past the array, so a Commit must come first.
    WaitingTarget& next = waiting_[static_cast<size_t>(count_)];
    // Standard input has no held file, and the sink's replacement is begun only once opened.
    next.file.descriptor = -1;
    next.file.folder = -1;
    return next;
}

WaitingTarget& ResultBatch::Current() { return waiting_[static_cast<size_t>(count_)]; }

bool ResultBatch::Holds(const HeldFile& file) const {
    bool holds = false;
    for (int k = 0; k < count_ && file.descriptor >= 0; ++k) {
        holds = holds || IsSameFile(waiting_[static_cast<size_t>(k)].file.identity, file.identity);
    }
    return holds;
}

bool ResultBatch::Keep() {
    bytes_ += waiting_[static_cast<size_t>(count_)].sink.written;
    ++count_;
    // Two results of 5 MiB fill a batch, 10 MiB against the 8 allowed, however many slots are
    // left.
    return count_ == limit_ || bytes_ >= resultBatchBytes;
}

void ResultBatch::Commit(int direction) {
    BatchedCommit commits[replacementBatchMost];
    for (int k = 0; k < count_; ++k) {
        commits[k] = {&waiting_[static_cast<size_t>(k)].sink.replacement, false, 0};
    }
    CommitFileReplacements(commits, count_);
    for (int k = 0; k < count_; ++k) {
        WaitingTarget& target = waiting_[static_cast<size_t>(k)];
        // Entry k of commits belongs to slot k, which ties each outcome to its own target.
        if (!EndCommit(target.sink, commits[k])) {
            ShowFailureLine(direction);
            failed_ = true;
        }
        CloseHeldFile(target.file);
    }
    count_ = 0;
    bytes_ = 0;
}
