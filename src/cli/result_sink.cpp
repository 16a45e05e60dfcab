#include "cli/result_sink.h"

#include <cerrno>
#include <cstdio>

#include "cli/reports.h"
#include "cli/standard_streams.h"
#include "common/buffer_sizes.h"
#include "common/scrambled_constants.h"
#include "common/string_table.h"
#include "files/file_stream.h"

namespace {

// Must run straight after the failing call, before another library call can change errno.
void KeepFailure(ResultSink& sink) {
    sink.failed = true;
    sink.reason = errno;
}

}  // namespace

void ChooseSink(ResultSink& sink, const CommandLine& line, const char* target, const HeldFile* held,
                const FileIdentity& mapper) {
    // --diff writes nothing but with -i: its diff is the output.
    const bool writesNothing = line.dryRun || (line.diff && !line.inPlace);
    sink.place = writesNothing                ? SinkPlace::Nowhere
                 : line.inPlace               ? SinkPlace::File
                 : line.outputPath != nullptr ? SinkPlace::File
                 : line.reversible            ? SinkPlace::ScratchForStandardOutput
                                              : SinkPlace::StandardOutput;
    sink.name = line.inPlace                 ? target
                : line.outputPath != nullptr ? line.outputPath
                                             : standardStreamName;
    sink.held = line.inPlace ? held : nullptr;
    sink.mapper = &mapper;
    sink.isMapper = false;
    sink.opened = false;
    sink.begun = false;
    sink.failed = false;
    sink.reason = 0;
    sink.written = 0;
}

void OpenSink(ResultSink& sink) {
    if (sink.opened) return;
    sink.opened = true;
    if (sink.place == SinkPlace::ScratchForStandardOutput) {
        errno = 0;
        sink.replacement.stream = OpenScratchFile();
        sink.begun = sink.replacement.stream != nullptr;
        if (!sink.begun) KeepFailure(sink);
        return;
    }
    if (sink.place != SinkPlace::File) return;
    char mode[composeBufferSize];
    errno = 0;
    Unscramble(WriteMode, mode);
    sink.begun = sink.held != nullptr ? BeginHeldFileReplacement(sink.replacement, *sink.held, mode)
                                      : BeginFileReplacement(sink.replacement, sink.name, mode);
    if (!sink.begun) {
        KeepFailure(sink);
        return;
    }
    // OUT was checked before the first read, by its name; what it names now is what counts.
    if (sink.held == nullptr && sink.replacement.kind != ReplacementKind::Direct &&
        IsSameFile(sink.replacement.output.identity, *sink.mapper)) {
        AbandonSink(sink);
        sink.isMapper = true;
        sink.failed = true;
        sink.reason = 0;
    }
}

void WriteToSink(ResultSink& sink, const char* data, ptrdiff_t length) {
    OpenSink(sink);
    if (sink.failed || sink.place == SinkPlace::Nowhere) return;
    size_t count = static_cast<size_t>(length);
    std::FILE* stream = sink.replacement.stream;
    bool written = sink.place == SinkPlace::File
                       ? WriteToStream(data, count, stream) == count && std::fflush(stream) == 0
                   : sink.place == SinkPlace::ScratchForStandardOutput
                       ? WriteToStream(data, count, stream) == count
                       : WriteStandardOutput(data, length) != 0;
    if (!written) KeepFailure(sink);
    sink.written += length;
    if (written && sink.place == SinkPlace::File) StartWriteBack(sink.replacement);
}

void AbandonSink(ResultSink& sink) {
    if (sink.begun && sink.place == SinkPlace::ScratchForStandardOutput) {
        std::fclose(sink.replacement.stream);
    } else if (sink.begun) {
        AbandonFileReplacement(sink.replacement);
    }
    sink.begun = false;
}

namespace {

// The second line of a failed write-back: where the result is, or that the file is as it was.
// A device or a FIFO written into may hold part of it, and standard output has no file.
void ReportWhatBecameOfTheFile(const ResultSink& sink, bool begun) {
    if (sink.place != SinkPlace::File) return;
    if (sink.replacement.newFileKept) {
        ReportKeptResult(sink.name, sink.replacement.newPath);
    } else if (!begun || sink.replacement.kind != ReplacementKind::Direct) {
        ReportFailure(sink.name, IDS_FILE_LEFT_UNCHANGED);
    }
}

// Copies the scratch file's result to standard output and closes the scratch file. False,
// with the reason in errno, when it could not be read back or standard output refused it.
bool CopyScratchOut(ResultSink& sink) {
    std::FILE* scratch = sink.replacement.stream;
    sink.begun = false;
    bool copied = CopyToStandardOutput(scratch) != 0;
    int reason = errno;
    std::fclose(scratch);
    errno = reason;
    return copied;
}

}  // namespace

bool CloseSink(ResultSink& sink) {
    bool begun = sink.begun;
    if (sink.isMapper) {
        ReportFailure(sink.name, IDS_TARGET_IS_MAPPER);
        return false;
    }
    if (sink.failed) {
        AbandonSink(sink);
        ReportFailure(sink.name, IDS_TARGET_WRITE_FAILED, sink.reason);
        ReportWhatBecameOfTheFile(sink, begun);
        return false;
    }
    if (!begun) return true;
    if (sink.place == SinkPlace::ScratchForStandardOutput) {
        errno = 0;
        if (CopyScratchOut(sink)) return true;
        ReportFailure(sink.name, IDS_TARGET_WRITE_FAILED, errno);
        return false;
    }
    errno = 0;
    BatchedCommit commit{&sink.replacement, false, 0};
    commit.committed = CommitFileReplacement(sink.replacement) != 0;
    commit.reason = errno;
    return EndCommit(sink, commit);
}

bool WaitsForCommit(const ResultSink& sink) {
    return sink.place == SinkPlace::File && sink.begun && !sink.failed && !sink.isMapper &&
           sink.replacement.kind == ReplacementKind::Rename;
}

bool EndCommit(ResultSink& sink, const BatchedCommit& commit) {
    sink.begun = false;
    if (commit.committed) return true;
    if (sink.replacement.changedMeanwhile) {
        ReportFailure(sink.name, IDS_TARGET_CHANGED);
    } else {
        ReportFailure(sink.name, IDS_TARGET_WRITE_FAILED, commit.reason);
    }
    ReportWhatBecameOfTheFile(sink, true);
    return false;
}
