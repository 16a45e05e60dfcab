#include "transform_targets.h"

#include <cerrno>
#include <cstdlib>

#include "exchange_engine.h"
#include "file_replacement.h"
#include "mapper_file.h"
#include "reports.h"
#include "same_file.h"
#include "standard_streams.h"
#include "string_table.h"
#include "target_transfer.h"
#include "transform_report.h"

namespace {

// Writes the result into the file `path`, reporting why it could not be written and where
// the result is kept if the old content was already being overwritten.
bool WriteResultFile(const char* path, const char* data, ptrdiff_t length) {
    char keptPath[replacementPathSize];
    if (WriteWholeFile(path, length, data, keptPath)) return true;
    ReportFailure(path, IDS_TARGET_WRITE_FAILED, errno);
    if (keptPath[0] != '\0') ReportKeptResult(path, keptPath);
    return false;
}

// Puts the result of `target` where the command line sends it. Returns false, having
// reported why, when it could not be put there.
bool DeliverResult(const CommandLine& line, const char* target, const char* data,
                   ptrdiff_t length) {
    if (line.inPlace) {
        // As in the window, a target without an exchange is left alone, not rewritten.
        return exchangeCount == 0 || WriteResultFile(target, data, length);
    }
    if (line.outputPath != nullptr) return WriteResultFile(line.outputPath, data, length);
    if (WriteStandardOutput(data, length)) return true;
    ReportFailure(standardStreamName, IDS_TARGET_WRITE_FAILED, errno);
    return false;
}

// Reads, transforms and delivers one target, leaving the status line as the window would.
bool TransformOneTarget(const CommandLine& line, const char* mapperText, const char* target) {
    // A mapper among the FILEs of -i would be rewritten by its own rules.
    if (line.inPlace && IsSameFile(target, line.mapperPath)) {
        ReportFailure(target, IDS_TARGET_IS_MAPPER);
        ShowFailureLine(line.direction);
        return false;
    }
    char* bytes = nullptr;
    ptrdiff_t size = 0;
    errno = 0;
    int read = IsStandardStream(target) ? ReadStandardInput(bytes, size)
                                        : ReadFileToItsEnd(bytes, target, size, 0);
    if (read != 0) {
        ReportFailure(target, TargetReadFailureText(read), read == 1 ? errno : 0);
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
    if (line.outputPath != nullptr && IsSameFile(line.outputPath, line.mapperPath)) {
        ReportFailure(line.outputPath, IDS_TARGET_IS_MAPPER);
        std::free(mapperText);
        return exitFailure;
    }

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
