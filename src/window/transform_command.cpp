#include "window/transform_command.h"

#include <cstdio>

#include "common/buffer_sizes.h"
#include "common/error_box.h"
#include "common/paths.h"
#include "common/platform.h"
#include "common/scoped.h"
#include "common/string_table.h"
#include "files/file_replacement.h"
#include "files/target_transfer.h"
#include "files/transform_report.h"
#include "window/settings.h"
#include "window/window_exchange.h"
#include "window/window_platform.h"

namespace {

// The wait cursor, from the first read to the end of the write-back; an error box shows the
// usual cursor again.
struct WaitCursor {
    WaitCursor() { ShowWaitCursor(true); }
    ~WaitCursor() { ShowWaitCursor(false); }
};

// Shows the error box with `textId` and then the direction's failure line.
void ReportTransformFailure(int direction, int textId) {
    ShowWaitCursor(false);
    ShowErrorBox(IDS_ERROR_CAPTION, textId);
    ShowFailureLine(direction);
}

// Reads the target: the clipboard's text with its NUL, or the target file. Returns 0 or the
// id of the message that says why it could not be read.
// A target file stays open in `file` until it is written back.
int ReadTarget(bool clipboard, const char* targetPath, HeldFile& file, char*& target,
               ptrdiff_t& size) {
    if (clipboard) {
        switch (ReadClipboardText(target, size)) {
            case ClipboardRead::Read:
                return 0;
            case ClipboardRead::Unavailable:
                return IDS_CLIPBOARD_OPEN_FAILED;
            case ClipboardRead::BeyondCodePage:
                return IDS_CLIPBOARD_NOT_ANSI;
            case ClipboardRead::NoMemory:
                break;
        }
        return IDS_CLIPBOARD_NO_MEMORY;
    }
    ReadResult result = ReadHeldFile(target, file, targetPath, size, 0);
    return result == ReadResult::Read ? 0 : TargetReadFailureText(result);
}

// The write-back failed. Where it failed while the old content was being overwritten, the
// box also names the file that holds the whole result.
void ReportWriteBackFailure(int direction, const char* keptPath) {
    if (keptPath[0] == '\0') {
        ReportTransformFailure(direction, IDS_TARGET_WRITE_FAILED);
        return;
    }
    char failed[textLimit];
    char kept[textLimit];
    LoadText(IDS_TARGET_WRITE_FAILED, failed, textLimit);
    LoadText(IDS_RESULT_KEPT, kept, textLimit);
    char text[2 * textLimit + replacementPathSize];
    int length = std::snprintf(text, sizeof text, "%s\r\n", failed);
    std::snprintf(text + length, sizeof text - length, kept, keptPath);
    ShowWaitCursor(false);
    ShowErrorBoxText(IDS_ERROR_CAPTION, IDS_TARGET_WRITE_FAILED, text);
    ShowFailureLine(direction);
}

}  // namespace

void TransformTarget(int direction) {
    // The mapper is read first: when it cannot be read, the target is not even looked at.
    char mapperPath[joinedPathSize];
    JoinPath(mapperPath, Settings.mapperDir, Settings.mapperName);
    WaitCursor waiting;
    HeapBlock mapperText;
    ptrdiff_t mapperSize = 0;
    ScopedHeldFile mapper;
    if (ReadResult result =
            ReadHeldFile(mapperText.Receive(), mapper.file, mapperPath, mapperSize, 1);
        result != ReadResult::Read) {
        ReportTransformFailure(direction, MapperReadFailureText(result));
        return;
    }

    bool clipboard = TargetIsClipboard();
    char targetPath[joinedPathSize];
    JoinPath(targetPath, Settings.targetDir, Settings.targetName);
    HeapBlock target;
    ptrdiff_t targetSize = 0;
    ScopedHeldFile file;
    if (int failure = ReadTarget(clipboard, targetPath, file.file, target.Receive(), targetSize)) {
        ReportTransformFailure(direction, failure);
        return;
    }
    // The mapper's rules would rewrite the mapper itself, by whatever name or link it is
    // the target: another spelling, another case, a short name or a second link.
    if (!clipboard && IsSameFile(file.file.identity, mapper.file.identity)) {
        ReportTransformFailure(direction, IDS_TARGET_IS_MAPPER_FILE);
        return;
    }

    // The mapper's format comes from its name, its matching options from its first line.
    RuleOptions options{DirectionOf(direction)};
    options.format = MapperFormatOfName(Settings.mapperName);
    options = OptionsInForce(options, mapperText.Get());
    // The clipboard's NUL is part of the span: it never matches and is copied through, so
    // the result again ends with exactly one NUL.
    OutputBuffer output{nullptr, nullptr};
    int transformed = TunedExchangeEngine(defaultTuning, options, output, target.Get(),
                                          target.Get() + targetSize, mapperText.Get());
    // The engine leaves its block in `output` whether or not it transformed the whole target.
    HeapBlock result(output.start);
    if (!transformed) {
        ShowFailureLine(direction);
        return;
    }
    // The success line comes first, so it is what shows while a write-back error is up.
    ShowSuccessLine(direction, exchangeCount);
    if (exchangeCount <= 0) return;
    ptrdiff_t length = output.end - output.start;
    char keptPath[replacementPathSize];
    if (clipboard && !WriteClipboard(length, output.start, clipboardTextFormat)) {
        ReportTransformFailure(direction, IDS_CLIPBOARD_WRITE_FAILED);
    } else if (!clipboard && !WriteHeldFile(file.file, length, output.start, keptPath)) {
        ReportWriteBackFailure(direction, keptPath);
    }
}
