#include "cli/transform_targets.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>

#include "cli/input_blocks.h"
#include "cli/mapper_file.h"
#include "cli/read_input.h"
#include "cli/reports.h"
#include "cli/result_batch.h"
#include "cli/result_sink.h"
#include "cli/rule_stats.h"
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
// it is rewritten. Returns false, having reported why, when the backup could not be written.
bool KeepBackup(const CommandLine& line, const char* target, const HeldFile& file,
                const FileIdentity& mapper) {
    char backupPath[replacementPathSize];
    int length = std::snprintf(backupPath, sizeof backupPath, "%s%s", target, line.backupSuffix);
    if (length < 0 || length >= static_cast<int>(sizeof backupPath)) {
        ReportFailure(target, IDS_BACKUP_FAILED, ENAMETOOLONG);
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
// target to the next, and the exchanges counted so far.
struct TargetRun {
    const CommandLine& line;
    const FileIdentity& mapper;
    PreparedRules& rules;
    // With --reversible, the other direction's rules, which each result must turn back with.
    const PreparedRules* wayBack;
    BlockPipeline& pipeline;
    InputBlocks& input;
    ExchangeTally tally;
};

// Opens the target for reading: standard input, or the file. Sets `descriptor` and, for a
// file, `target`; false when it cannot be opened. A FIFO is waited on for its writer,
// unless it is to be rewritten, which it is refused without a wait.
bool Open(const char* name, bool inPlace, HeldFile& target, int& descriptor) {
    if (IsStandardStream(name)) {
        descriptor = fileno(stdin);
        return true;
    }
    if (!OpenHeldFile(target, name, !inPlace)) return false;
    descriptor = target.descriptor;
    return true;
}

// Opens the target into the batch's next place; false, having reported why, when it cannot
// be opened. A file that the batch holds already (named twice, or through a link) is opened
// again once the batch is committed, so that it is read from its first result, as it would
// be one target after another.
bool OpenTarget(const CommandLine& line, const char* target, ResultBatch& batch, int& descriptor) {
    errno = 0;
    bool opened = Open(target, line.inPlace, batch.Next().file, descriptor);
    if (opened && batch.Holds(batch.Current().file)) {
        CloseHeldFile(batch.Current().file);
        batch.Commit(DirectionNumber(line.options.direction));
        errno = 0;
        opened = Open(target, line.inPlace, batch.Next().file, descriptor);
    }
    if (!opened) ReportFailure(target, IDS_TARGET_OPEN_FAILED, errno);
    return opened;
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

// The results of a target's blocks written to its sink, in order, counting its exchanges.
// With --reversible each block has been turned back by then; the first that does not come
// back is reported, and nothing of it or after it is written.
class TargetResult final : public BlockSink {
public:
    TargetResult(const TargetRun& run, const char* target, ResultSink& sink)
        : run_(run), target_(target), sink_(sink), inPlace_(run.line.inPlace) {}

    bool Deliver(const PipelineSlot& slot) override {
        if (slot.unreturnedAt >= 0) {
            ReportUnreturned(target_, run_.rules, *run_.wayBack, read_, slot);
            unreturned_ = true;
            return false;
        }
        if (run_.wayBack != nullptr) PassOver(read_, slot.start, slot.end - slot.start);
        exchanges_ += slot.exchanges;
        const OutputBuffer& output = slot.output.buffer;
        WriteToSink(sink_, output.start, output.end - output.start);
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
    const bool inPlace_;
    int64_t exchanges_ = 0;
    // The target's bytes whose results have been delivered, in lines.
    TextPlace read_;
    bool unreturned_ = false;
};

// Transforms the target block by block, or whole unless `cutsAllowed`, into `sink`, adding its
// exchanges to the run's and to `exchanges`. Returns false, having reported why, when it could
// not be read or the engine failed.
bool TransformBlocks(TargetRun& run, int descriptor, bool cutsAllowed, const char* target,
                     ResultSink& sink, int64_t& exchanges) {
    run.input.Start(descriptor, target, cutsAllowed);
    TargetResult result(run, target, sink);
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
    WaitsForCommit,  // its result is whole and its target held, for the batch to commit
};

// Reads, transforms and delivers one target into the batch's next place, leaving the status
// line as the window would. The target's file stays open there until its result is in its
// place: when it waits for its commit, the caller's to close.
TargetEnd TransformOneTarget(TargetRun& run, const char* target, ResultBatch& batch) {
    const CommandLine& line = run.line;
    int descriptor = -1;
    if (!OpenTarget(line, target, batch, descriptor)) {
        ShowFailureLine(DirectionNumber(line.options.direction));
        return TargetEnd::Failed;
    }
    WaitingTarget& place = batch.Current();
    bool held = place.file.descriptor >= 0;
    if (line.inPlace && held && !MayRewrite(run, target, place.file)) {
        ShowFailureLine(DirectionNumber(line.options.direction));
        return TargetEnd::Failed;
    }

    ResultSink& sink = place.sink;
    ChooseSink(sink, line, target, held ? &place.file : nullptr, run.mapper);
    // A device that -i writes back into is taken whole, so that it is read to its end before
    // it is written.
    bool cutsAllowed = !(line.inPlace && !ReadsAFile(descriptor));
    int64_t exchanges = 0;
    bool done = TransformBlocks(run, descriptor, cutsAllowed, target, sink, exchanges);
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
                !KeepBackup(line, target, place.file, run.mapper)) {
                AbandonSink(sink);
                done = false;
            } else if (WaitsForCommit(sink)) {
                return TargetEnd::WaitsForCommit;
            } else {
                done = CloseSink(sink);
            }
        }
    } else {
        AbandonSink(sink);
    }
    if (!done) ShowFailureLine(DirectionNumber(line.options.direction));
    return done ? TargetEnd::Done : TargetEnd::Failed;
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
    const char* const standardInputOnly[] = {standardStreamName};
    const char* const* targets = line.targetCount > 0 ? line.targets : standardInputOnly;
    int targetCount = line.targetCount > 0 ? line.targetCount : 1;
    // A dry run writes no result, so its reports are its output.
    std::FILE* reports = line.dryRun ? stdout : stderr;
    ResultBatch batch;
    if (!batch.Prepare(line)) {
        ReportFailure(line.mapperPath, IDS_OUT_OF_MEMORY);
        return exitFailure;
    }
    TargetRun run{line, mapper, rules, turnedBackBy, pipeline, input, {0, perRule.Data()}};
    const int direction = DirectionNumber(line.options.direction);
    int status = exitSuccess;
    for (int k = 0; k < targetCount; ++k) {
        TargetEnd end = TransformOneTarget(run, targets[k], batch);
        if (end == TargetEnd::Failed) status = exitFailure;
        if (end != TargetEnd::WaitsForCommit) {
            CloseHeldFile(batch.Current().file);
        } else if (batch.Keep()) {
            batch.Commit(direction);
        }
        // A batch of more than one target is taken only where these lines print nothing.
        const char* name = targetCount > 1 ? targets[k] : nullptr;
        if (line.verbose || line.dryRun) PrintStatusLine(reports, name);
        if (line.stats == RuleStats::EachTarget) {
            if (name != nullptr) PrintLine(reports, "%s:\n", name);
            PrintRuleStats(reports, rules.list, perRule.Data());
            StartRuleCounts(perRule, rules.list.count, targets[k]);
        }
    }
    batch.Commit(direction);
    if (batch.Failed()) status = exitFailure;
    if (line.stats == RuleStats::AllTargets) {
        PrintRuleStats(reports, rules.list, perRule.Data());
    }
    return status;
}
