// The -i targets whose results are written whole and wait for their commit, held open until
// a batch of them is committed at once (CommitFileReplacements), so that many small targets
// pay for their flushes to the disk together rather than each for its own. A batch is
// committed when it holds its limit of targets or resultBatchBytes of their results, and at
// the end of the run; each target's failure is reported then, against it, and leaves the
// others to be committed.
#pragma once

#include <cstdint>

#include "cli/command_line.h"
#include "cli/result_sink.h"
#include "common/heap_array.h"
#include "files/file_replacement.h"

// Results of this many bytes together are committed without waiting for more: the flush then
// waits for little more than what the write-back started at each write has already sent.
constexpr int64_t resultBatchBytes = int64_t{8} << 20;

// A target and the place of its result, from its first read until its result is in place.
struct WaitingTarget {
    HeldFile file;
    ResultSink sink;
    char name[replacementPathSize];  // as given, listed or found, for the reports of its commit
};

class ResultBatch {
public:
    // Makes room for the targets of a run of `line`: a batch of one where each target's lines
    // are printed as it ends (-v, -n, --stats=each), or where nothing is rewritten. False when
    // the heap refuses.
    bool Prepare(const CommandLine& line);

    // The place of the next target, its file closed.
    WaitingTarget& Next();

    // The place of the next target as it is, its file open once the target has been opened.
    WaitingTarget& Current();

    // True when a target kept holds the open `file` too (the same name twice, or a link).
    bool Holds(const HeldFile& file) const;

    // Keeps the target of Next, whose sink WaitsForCommit, until the batch is committed. True
    // when the batch is then full, and must be committed before the next target.
    bool Keep();

    // Commits the results kept, reports each failure, leaving the status line as the window
    // would, and closes their targets.
    void Commit(int direction);

    // True when a commit has failed.
    bool Failed() const { return failed_; }

private:
    HeapArray<WaitingTarget> waiting_;
    int limit_ = 1;
    int count_ = 0;
    int64_t bytes_ = 0;
    bool failed_ = false;
};
