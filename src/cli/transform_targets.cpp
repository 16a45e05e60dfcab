#include "transform_targets.h"

#include <cstdlib>

#include "exchange_engine.h"
#include "mapper_file.h"
#include "reports.h"
#include "standard_streams.h"
#include "string_table.h"
#include "target_transfer.h"
#include "transform_report.h"

namespace {

// Puts the result of `target` where the command line sends it. Returns false, having
// reported why, when it could not be put there.
bool DeliverResult(const CommandLine& line, const char* target, const char* data,
                   ptrdiff_t length) {
    if (line.inPlace) {
        // As in the window, a target without an exchange is left alone, not rewritten.
        if (exchangeCount == 0 || WriteWholeFile(target, length, data)) return true;
        ReportFailure(target, IDS_TARGET_WRITE_FAILED);
        return false;
    }
    if (line.outputPath != nullptr) {
        if (WriteWholeFile(line.outputPath, length, data)) return true;
        ReportFailure(line.outputPath, IDS_TARGET_WRITE_FAILED);
        return false;
    }
    if (WriteStandardOutput(data, length)) return true;
    ReportFailure(standardStreamName, IDS_TARGET_WRITE_FAILED);
    return false;
}

// Reads, transforms and delivers one target, leaving the status line as the window would.
bool TransformOneTarget(const CommandLine& line, const char* mapperText, const char* target) {
    char* bytes = nullptr;
    ptrdiff_t size = 0;
    int read = IsStandardStream(target) ? ReadStandardInput(bytes, size)
                                        : ReadWholeFile(bytes, target, size, 0);
    if (read != 0) {
        ReportFailure(target, TargetReadFailureText(read));
        ShowFailureLine(line.direction);
        return false;
    }

    SetEngineSubjects(line.mapperPath, target);
    OutputBuffer output{nullptr, nullptr};
    bool done = ExchangeEngine(line.direction, output, bytes, bytes + size, mapperText) != 0;
    if (done) {
        // The success line first: a failed delivery then replaces it, as in the window.
        ShowSuccessLine(line.direction);
        // An empty target leaves the engine without an output block; its empty result is
        // then taken from the target's own block.
        const char* result = output.start != nullptr ? output.start : bytes;
        done = DeliverResult(line, target, result, output.end - output.start);
    }
    if (!done) ShowFailureLine(line.direction);
    std::free(output.start);
    std::free(bytes);
    return done;
}

}  // namespace

int TransformTargets(const CommandLine& line) {
    // The mapper is read first: when it cannot be read, no target is looked at.
    char* mapperText = nullptr;
    if (!ReadMapperFile(line.mapperPath, mapperText)) return exitFailure;

    const char* const standardInputOnly[] = {standardStreamName};
    const char* const* targets = line.targetCount > 0 ? line.targets : standardInputOnly;
    int targetCount = line.targetCount > 0 ? line.targetCount : 1;
    int status = exitSuccess;
    for (int k = 0; k < targetCount; ++k) {
        if (!TransformOneTarget(line, mapperText, targets[k])) status = exitFailure;
        if (line.verbose) PrintStatusLine(targetCount > 1 ? targets[k] : nullptr);
    }
    std::free(mapperText);
    return status;
}
