#include "result_sink.h"

#include <cerrno>
#include <cstdio>

#include "buffer_sizes.h"
#include "file_stream.h"
#include "reports.h"
#include "scrambled_constants.h"
#include "standard_streams.h"
#include "string_table.h"

namespace {

void KeepFailure(ResultSink& sink) {
    sink.failed = true;
    sink.reason = errno;
}

}  // namespace

void ChooseSink(ResultSink& sink, const CommandLine& line, const char* target) {
    sink.place = line.dryRun                  ? SinkPlace::Nowhere
                 : line.inPlace               ? SinkPlace::File
                 : line.outputPath != nullptr ? SinkPlace::File
                                              : SinkPlace::StandardOutput;
    sink.name = line.inPlace                 ? target
                : line.outputPath != nullptr ? line.outputPath
                                             : standardStreamName;
    sink.opened = false;
    sink.begun = false;
    sink.failed = false;
    sink.reason = 0;
}

void OpenSink(ResultSink& sink) {
    if (sink.opened) return;
    sink.opened = true;
    if (sink.place != SinkPlace::File) return;
    char mode[composeBufferSize];
    errno = 0;
    sink.begun = BeginFileReplacement(sink.replacement, sink.name, Unscramble(WriteMode, mode));
    if (!sink.begun) KeepFailure(sink);
}

void WriteToSink(ResultSink& sink, const char* data, ptrdiff_t length) {
    OpenSink(sink);
    if (sink.failed || sink.place == SinkPlace::Nowhere) return;
    size_t count = static_cast<size_t>(length);
    std::FILE* stream = sink.replacement.stream;
    bool written = sink.place == SinkPlace::File
                       ? WriteToStream(data, count, stream) == count && std::fflush(stream) == 0
                       : WriteStandardOutput(data, length) != 0;
    if (!written) KeepFailure(sink);
    if (written && sink.place == SinkPlace::File) StartWriteBack(sink.replacement);
}

void AbandonSink(ResultSink& sink) {
    if (sink.begun) AbandonFileReplacement(sink.replacement);
    sink.begun = false;
}

bool CloseSink(ResultSink& sink) {
    if (sink.failed) {
        AbandonSink(sink);
        ReportFailure(sink.name, IDS_TARGET_WRITE_FAILED, sink.reason);
        return false;
    }
    if (!sink.begun) return true;
    sink.begun = false;
    errno = 0;
    if (CommitFileReplacement(sink.replacement)) return true;
    ReportFailure(sink.name, IDS_TARGET_WRITE_FAILED, errno);
    if (sink.replacement.newFileKept) ReportKeptResult(sink.name, sink.replacement.newPath);
    return false;
}
