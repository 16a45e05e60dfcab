#include "cli/transform_targets.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "cli/input_blocks.h"
#include "cli/mapper_file.h"
#include "cli/progress_line.h"
#include "cli/read_input.h"
#include "cli/reports.h"
#include "cli/result_batch.h"
#include "cli/result_sink.h"
#include "cli/rule_stats.h"
#include "cli/target_diff.h"
#include "cli/target_places.h"
#include "cli/target_sequence.h"
#include "cli/text_lines.h"
#include "cli/tree_folders.h"
#include "cli/unreturned_report.h"
#include "common/buffer_sizes.h"
#include "common/scoped.h"
#include "common/string_table.h"
#include "engine/block_pipeline.h"
#include "engine/exchange_engine.h"
#include "files/file_replacement.h"
#include "files/transform_report.h"

namespace {

// Keeps the old content of the -i target `target`, open as `file`, under its backup name before
// it is rewritten. A run over trees and lists takes the backup's place first (`places`), so
// that its walk never takes the backup for a target. Returns false, having reported why, when
// the backup could not be written.
bool KeepBackup(const CommandLine& line, const char* target, const HeldFile& file,
                const FileIdentity& mapper, TargetPlaces* places) {
    char backupPath[replacementPathSize];
    int length = std::snprintf(backupPath, sizeof backupPath, "%s%s", target, line.backupSuffix);
    if (length < 0 || length >= static_cast<int>(sizeof backupPath)) {
        ReportFailure(target, IDS_BACKUP_FAILED, ENAMETOOLONG);
        return false;
    }
    bool isNew = false;
    if (places != nullptr && !places->Take(file, line.backupSuffix, isNew)) {
        ReportFailure(target, IDS_OUT_OF_MEMORY);
        return false;
    }
    errno = 0;
    switch (KeepBackupCopy(file, line.backupSuffix, &mapper)) {
        case 1:
            return true;
        case 2:
            // A mapper that stands under the backup name would be lost to it.
            ReportFailure(backupPath, IDS_TARGET_IS_MAPPER);
            return false;
        default:
            ReportFailure(backupPath, IDS_BACKUP_FAILED, errno);
            return false;
    }
}

// What the targets share: the rules, the pipeline with its threads and buffers, kept from one
// target to the next, the exchanges counted so far and the progress line.
struct TargetRun {
    const CommandLine& line;
    const FileIdentity& mapper;
    PreparedRules& rules;
    // With --reversible, the other direction's rules, which each result must turn back with.
    const PreparedRules* wayBack;
    BlockPipeline& pipeline;
    InputBlocks& input;
    ProgressLine& progress;
    // Where the run finds targets in trees and lists, the places of the files taken, or null.
    TargetPlaces* places;
    ExchangeTally tally;
};

// Opens the target for reading: standard input, or the file, by its name or in the folder
// where a walk found it. Sets `descriptor` and, for a file, `file`; false when it cannot be
// opened. A FIFO is waited on for its writer, unless it is to be rewritten or diffed, which
// it is refused without a wait.
bool Open(const CommandLine& line, const Target& target, HeldFile& file, int& descriptor) {
    if (target.standardInput) {
        descriptor = fileno(stdin);
        return true;
    }
    bool opened = target.folder != nullptr
                      ? OpenTreeFile(file, *target.folder, target.nameInFolder, target.name,
                                     line.recursion == Recursion::FollowLinks)
                      : OpenHeldFile(file, target.name, !(line.inPlace || line.diff));
    descriptor = file.descriptor;
    return opened;
}

// Opens the target into the batch's next place; false, having reported why, when it cannot
// be opened. A file that the batch holds already (named twice, or through a link) is opened
// again once the batch is committed, so that it is read from its first result, as it would
// be one target after another.
bool OpenTarget(const CommandLine& line, const Target& target, ResultBatch& batch,
                int& descriptor) {
    errno = 0;
    bool opened = Open(line, target, batch.Next().file, descriptor);
    if (opened && batch.Holds(batch.Current().file)) {
        CloseHeldFile(batch.Current().file);
        batch.Commit(DirectionNumber(line.options.direction));
        errno = 0;
        opened = Open(line, target, batch.Next().file, descriptor);
    }
    if (!opened) ReportFailure(target.name, IDS_TARGET_OPEN_FAILED, errno);
    return opened;
}

// The bytes that tell a binary file, as GNU grep tells one: a NUL among those of the first
// read, of at most 32 KiB.
constexpr size_t binaryTestBytes = size_t{32} << 10;

// Whether the open file `descriptor` is a file on the disk whose first bytes hold a NUL. A
// stream is never tested: what is read of it would be lost to its transformation.
bool IsBinary(int descriptor) {
    if (!ReadsAFile(descriptor)) return false;
    char start[binaryTestBytes];
    ptrdiff_t count = ReadInputAt(descriptor, 0, start, sizeof start);
    return count > 0 && std::memchr(start, '\0', static_cast<size_t>(count)) != nullptr;
}

// Refuses an -i target that cannot take its result: the mapper itself, which would be
// rewritten by its own rules, and a stream, whose result would be lost. Returns false, having
// reported why.
bool MayRewrite(const TargetRun& run, const char* target, const HeldFile& file) {
    int refusal = IsSameFile(file.identity, run.mapper) ? IDS_TARGET_IS_MAPPER
                  : file.kind == FileKind::Stream       ? IDS_TARGET_IS_STREAM
                                                        : 0;
    if (refusal != 0) ReportFailure(target, refusal);
    return refusal == 0;
}

// Refuses a --diff target that cannot be read a second time: a device or a stream, whose
// next read need not give what the first gave. Returns false, having reported why.
bool MayDiff(const char* target, const HeldFile& file) {
    if (file.kind != FileKind::Regular) ReportFailure(target, IDS_DIFF_NOT_REGULAR);
    return file.kind == FileKind::Regular;
}

// The results of a target's blocks written to its sink, in order, counting its exchanges,
// and kept for its diff with --diff. With --reversible each block has been turned back by
// then; the first that does not come back is reported, and nothing of it or after it is
// written.
class TargetResult final : public BlockSink {
public:
    TargetResult(const TargetRun& run, const char* target, ResultSink& sink, TargetDiff* diff)
        : run_(run), target_(target), sink_(sink), diff_(diff), inPlace_(run.line.inPlace) {}

    bool Deliver(const PipelineSlot& slot) override {
        if (slot.unreturnedAt >= 0) {
            ReportUnreturned(target_, run_.rules, *run_.wayBack, read_, slot);
            unreturned_ = true;
            return false;
        }
        if (run_.wayBack != nullptr) PassOver(read_, slot.start, slot.end - slot.start);
        exchanges_ += slot.exchanges;
        WriteToSink(sink_, slot.ResultStart(), slot.ResultLength());
        if (diff_ != nullptr) {
            diff_->Keep(slot.start, slot.end - slot.start, slot.ResultStart(), slot.ResultLength());
        }
        run_.progress.Advance(slot.end - slot.start);
        // Once the result cannot reach its place, and it must (-i rewrites only a target with
        // an exchange), the rest of the target would change nothing.
        return !(sink_.failed && !(inPlace_ && exchanges_ == 0));
    }

    int64_t Exchanges() const { return exchanges_; }
    bool Unreturned() const { return unreturned_; }

private:
    const TargetRun& run_;
    const char* target_;
    ResultSink& sink_;
    TargetDiff* const diff_;
    const bool inPlace_;
    int64_t exchanges_ = 0;
    // The target's bytes whose results have been delivered, in lines.
    TextPlace read_;
    bool unreturned_ = false;
};

// Transforms the target block by block, or whole unless `cutsAllowed`, into `sink` and `diff`
// (null but for --diff), adding its exchanges to the run's and to `exchanges`. Returns false,
// having reported why, when it could not be read or the engine failed.
bool TransformBlocks(TargetRun& run, int descriptor, bool cutsAllowed, const char* target,
                     ResultSink& sink, TargetDiff* diff, int64_t& exchanges) {
    run.input.Start(descriptor, target, cutsAllowed);
    TargetResult result(run, target, sink, diff);
    PipelineEnd end = run.pipeline.Run(run.input, result, run.tally);
    exchanges = result.Exchanges();
    // The run refuses a corrupt mapper before any target, so the engine can only have run out
    // of memory for the target's result.
    if (end == PipelineEnd::ExchangeFailed) ReportFailure(target, IDS_OUT_OF_MEMORY);
    return end == PipelineEnd::Done || (end == PipelineEnd::SinkStopped && !result.Unreturned());
}

// How a target's transformation ended.
enum class TargetEnd {
    Done,
    Failed,          // reported
    Skipped,         // found or listed, and not to be rewritten: binary, or taken already
    WaitsForCommit,  // its result is whole and its target held, for the batch to commit
};

// Transforms and delivers the target `target`, open as `descriptor` (and, for a file, as the
// file of `place`), leaving the status line as the window would. A result that can wait for
// the batch's commit is left in `place`; a diff is shown only once its result is in place, so
// a target of --diff is committed at once.
TargetEnd TransformOpenTarget(TargetRun& run, const char* target, WaitingTarget& place,
                              int descriptor) {
    const CommandLine& line = run.line;
    const HeldFile& file = place.file;
    bool held = file.descriptor >= 0;
    // --diff takes no standard input, so its target is always held.
    TargetDiff diff;
    if ((line.inPlace && held && !MayRewrite(run, target, file)) ||
        (line.diff && (!MayDiff(target, file) || !diff.Begin(target)))) {
        ShowFailureLine(DirectionNumber(line.options.direction));
        return TargetEnd::Failed;
    }

    run.progress.StartTarget(InputBytesLeft(descriptor));
    ResultSink& sink = place.sink;
    ChooseSink(sink, line, target, held ? &file : nullptr, run.mapper);
    // A device that -i writes back into is taken whole, so that it is read to its end before
    // it is written.
    bool cutsAllowed = !(line.inPlace && !ReadsAFile(descriptor));
    int64_t exchanges = 0;
    bool done = TransformBlocks(run, descriptor, cutsAllowed, target, sink,
                                line.diff ? &diff : nullptr, exchanges);
    // A target without an exchange has no changes to show.
    const bool showsDiff = line.diff && exchanges > 0;
    if (done) {
        // The success line first: a failed delivery then replaces it, as in the window.
        ShowSuccessLine(DirectionNumber(line.options.direction), exchanges);
        // As in the window, a target without an exchange is left alone, not rewritten.
        if (line.inPlace && exchanges == 0) {
            AbandonSink(sink);
        } else {
            // An empty result still makes its file.
            OpenSink(sink);
            if (sink.begun && !sink.failed && line.backupSuffix != nullptr &&
                !KeepBackup(line, target, file, run.mapper, run.places)) {
                AbandonSink(sink);
                done = false;
            } else if (showsDiff && !sink.failed && !diff.Make(file)) {
                // The diff is made before the file is replaced, which changes what it reads,
                // and no file is changed without its diff.
                AbandonSink(sink);
                if (line.inPlace && !line.dryRun) ReportFailure(target, IDS_FILE_LEFT_UNCHANGED);
                done = false;
            } else if (!line.diff && WaitsForCommit(sink)) {
                return TargetEnd::WaitsForCommit;
            } else {
                done = CloseSink(sink);
            }
        }
    } else {
        AbandonSink(sink);
    }
    // Shown only once the result is in its place.
    if (done && showsDiff) done = diff.Show();
    if (!done) ShowFailureLine(DirectionNumber(line.options.direction));
    return done ? TargetEnd::Done : TargetEnd::Failed;
}

// Reads, transforms and delivers one target into the batch's next place. The target's file
// stays open there until its result is in its place: when it waits for its commit, the
// caller's to close. A binary file found or listed is skipped, unless --binary, with a note
// under -v.
TargetEnd TransformOneTarget(TargetRun& run, const Target& found, ResultBatch& batch) {
    const CommandLine& line = run.line;
    int descriptor = -1;
    if (!OpenTarget(line, found, batch, descriptor)) {
        ShowFailureLine(DirectionNumber(line.options.direction));
        return TargetEnd::Failed;
    }
    WaitingTarget& place = batch.Current();
    // The name of a target found in a tree lasts only until the next is found; a result that
    // waits for its commit is reported by it then.
    const char* target = place.name;
    std::snprintf(place.name, sizeof place.name, "%s", found.name);
    // A file met again, by a link or another name, or a backup of this run, has been rewritten.
    if (run.places != nullptr && place.file.descriptor >= 0) {
        bool isNew = false;
        if (!run.places->Take(place.file, "", isNew)) {
            ReportFailure(target, IDS_OUT_OF_MEMORY);
            ShowFailureLine(DirectionNumber(line.options.direction));
            return TargetEnd::Failed;
        }
        if (!isNew) {
            if (line.verbose) ReportFailure(target, IDS_TARGET_TAKEN_ALREADY);
            return TargetEnd::Skipped;
        }
    }
    if (found.binarySkipped && !line.binary && IsBinary(descriptor)) {
        // A note in the form of a report; the run has not failed.
        if (line.verbose) ReportFailure(target, IDS_BINARY_SKIPPED);
        return TargetEnd::Skipped;
    }
    return TransformOpenTarget(run, target, place, descriptor);
}

// True when the file at `path` exists and is the mapper, by any name or link.
bool IsTheMapper(const char* path, const FileIdentity& mapper) {
    ScopedHeldFile there;
    return OpenHeldFile(there.file, path) && IsSameFile(there.file.identity, mapper);
}

// Makes `perRule` a count of 0 for each of the `count` rules. Returns false after reporting
// against `name` that the heap refused.
bool StartRuleCounts(HeapArray<uint64_t>& perRule, ptrdiff_t count, const char* name) {
    if (perRule.Size() != static_cast<size_t>(count) && !perRule.Resize(count)) {
        ReportFailure(name, IDS_OUT_OF_MEMORY);
        return false;
    }
    std::fill(perRule.Data(), perRule.Data() + count, uint64_t{0});
    return true;
}

// Prepares the rules of the other direction than `options` names, with the same mapper and
// matching options, for the way back of --reversible. False when the heap refuses.
bool PrepareWayBack(PreparedRules& wayBack, RuleOptions options, const char* mapperText) {
    options.direction =
        options.direction == Direction::Forward ? Direction::Reverse : Direction::Forward;
    return PrepareRules(wayBack, options, mapperText);
}

// True when the results go to standard output, and it shows them on a terminal.
bool ResultsOnTerminal(const CommandLine& line) {
    return !line.inPlace && line.outputPath == nullptr && !line.dryRun && ShowsOnTerminal(stdout);
}

// The columns of the terminal that the progress line is drawn on, standard error's, or 0 where
// it is not drawn: nothing of it may reach a file or a pipe, nor results that go to a terminal,
// which show how far the run has come themselves and would be broken by a line redrawn over
// them.
int ProgressColumns(const CommandLine& line) {
    if (line.progress == ProgressDisplay::Never || ResultsOnTerminal(line)) return 0;
    return TerminalColumns(stderr);
}

}  // namespace

int TransformTargets(const CommandLine& line) {
    // The mapper is read first: when it cannot be read, no target is looked at.
    HeapBlock mapperText;
    ptrdiff_t mapperSize = 0;
    FileIdentity mapper;
    if (!ReadMapperFile(line.mapperPath, mapperText.Receive(), mapperSize, &mapper)) {
        return exitFailure;
    }
    if (line.outputPath != nullptr && IsTheMapper(line.outputPath, mapper)) {
        ReportFailure(line.outputPath, IDS_TARGET_IS_MAPPER);
        return exitFailure;
    }
    // A memory shortage before any target concerns the mapper.
    PreparedRules rules;
    const RuleOptions options = OptionsInForce(line.options, mapperText.Get());
    PreparedRules wayBack;
    if (!PrepareRules(rules, options, mapperText.Get()) ||
        (line.reversible && !PrepareWayBack(wayBack, options, mapperText.Get()))) {
        ReportFailure(line.mapperPath, IDS_OUT_OF_MEMORY);
        return exitFailure;
    }
    // A corrupt rule anywhere stops the run before any target is read, whether or not a target
    // would reach it.
    if (rules.list.corruptRule != 0) {
        ReportCorruptRule(line.mapperPath, rules.list.source, mapperText.Get());
        return exitFailure;
    }
    HeapArray<uint64_t> perRule;
    if (line.stats != RuleStats::None &&
        !StartRuleCounts(perRule, rules.list.count, line.mapperPath)) {
        return exitFailure;
    }

    const PreparedRules* turnedBackBy = line.reversible ? &wayBack : nullptr;
    BlockPipeline pipeline(rules, line.stats != RuleStats::None, rules.tuning.threads,
                           turnedBackBy);
    InputBlocks input(rules, turnedBackBy);
    // A dry run writes no result, so its reports are its output; with --diff the diffs are.
    std::FILE* reports = line.dryRun && !line.diff ? stdout : stderr;
    // A walk of a tree or a list finds its targets as it goes, so their number is not known.
    const bool targetsFound = line.recursion != Recursion::None || line.filesFrom != nullptr;
    ProgressLine progress(stderr, ProgressColumns(line),
                          line.progress == ProgressDisplay::AfterAWhile,
                          targetsFound ? unknownTargetCount : std::max(line.targetCount, 1));
    ResultBatch batch;
    if (!batch.Prepare(line)) {
        ReportFailure(line.mapperPath, IDS_OUT_OF_MEMORY);
        return exitFailure;
    }
    TargetPlaces places;
    TargetRun run{line,
                  mapper,
                  rules,
                  turnedBackBy,
                  pipeline,
                  input,
                  progress,
                  targetsFound ? &places : nullptr,
                  {0, perRule.Data()}};
    const int direction = DirectionNumber(line.options.direction);
    TargetSequence targets(line);
    int status = exitSuccess;
    Target target;
    while (targets.Next(target)) {
        TargetEnd end = TransformOneTarget(run, target, batch);
        if (end != TargetEnd::WaitsForCommit) {
            CloseHeldFile(batch.Current().file);
        } else if (batch.Keep()) {
            batch.Commit(direction);
        }
        if (end == TargetEnd::Skipped) continue;
        if (end == TargetEnd::Failed) status = exitFailure;
        progress.EndTarget();
        // A batch of more than one target is taken only where these lines print nothing.
        const char* name = targets.NamesTargets() ? target.name : nullptr;
        if (line.verbose || line.dryRun) PrintStatusLine(reports, name);
        if (line.stats == RuleStats::EachTarget) {
            if (name != nullptr) PrintLine(reports, "%s:\n", name);
            PrintRuleStats(reports, rules.list, perRule.Data());
            StartRuleCounts(perRule, rules.list.count, target.name);
        }
    }
    batch.Commit(direction);
    if (batch.Failed() || targets.Failed()) status = exitFailure;
    if (line.stats == RuleStats::AllTargets) {
        PrintRuleStats(reports, rules.list, perRule.Data());
    }
    return status;
}
