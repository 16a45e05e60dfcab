/*
 * Gathers a target's result piece by piece, then sets it against the file as it stands on disk.
 * Begin opens result_, Keep appends to it, Make reads it back and fills diff_, and Show copies
 * diff_ out, so each step needs the earlier ones to have succeeded. A failed write in Keep is only
 * noted there, and Make reports it. The scratch files stay open until the destructor.
 */
#include "cli/target_diff.h"

#include <cerrno>
#include <cstring>

#include "cli/command_line.h"
#include "cli/reports.h"
#include "cli/standard_streams.h"
#include "cli/unified_diff.h"
#include "common/string_table.h"
#include "files/file_stream.h"

namespace {

void CloseScratch(std::FILE*& scratch) {
    if (scratch != nullptr) std::fclose(scratch);
    scratch = nullptr;
}

bool HoldsNul(const char* bytes, ptrdiff_t length) {
    // A length of 0 is answered first, so `bytes` may then be null.
    return length > 0 && std::memchr(bytes, '\0', static_cast<size_t>(length)) != nullptr;
}

}  // namespace

TargetDiff::~TargetDiff() {
    CloseScratch(result_);
    CloseScratch(diff_);
    CloseScratch(hunk_);
}

bool TargetDiff::Failed(int textId, int reason) {
    ReportFailure(target_, textId, reason);
    return false;
}

bool TargetDiff::Begin(const char* target) {
    // Only the pointer is kept, so the name must outlast the last report.
    target_ = target;
    // Cleared so that a failure which sets no errno is not reported with an older reason.
    errno = 0;
    result_ = OpenScratchFile();
    return result_ != nullptr || Failed(IDS_DIFF_SCRATCH_FAILED, errno);
}

void TargetDiff::Keep(const char* input, ptrdiff_t inputLength, const char* result,
                      ptrdiff_t resultLength) {
    binary_ = binary_ || HoldsNul(input, inputLength) || HoldsNul(result, resultLength);
    // A rule may give back what it found; only bytes that differ make binary files differ.
    differs_ = differs_ || inputLength != resultLength ||
               (resultLength > 0 && std::memcmp(input, result, static_cast<size_t>(resultLength)));
    // The flags above still follow every piece after a failed write, but keepReason_ stays that of
    // the first failure.
    if (keepFailed_ || resultLength == 0) return;
    errno = 0;
    const size_t count = static_cast<size_t>(resultLength);
    if (WriteToStream(result, count, result_) != count) {
        keepFailed_ = true;
        keepReason_ = errno;
    }
}

bool TargetDiff::Make(const HeldFile& file) {
    if (keepFailed_) return Failed(IDS_DIFF_SCRATCH_FAILED, keepReason_);
    errno = 0;
    // The diff reads result_ through its descriptor, which does not see bytes still in the
    // stream's buffer.
    if (std::fflush(result_) != 0) return Failed(IDS_DIFF_SCRATCH_FAILED, errno);
    diff_ = OpenScratchFile();
    // Left null when diff_ could not be opened, so the one test below covers both files.
    hunk_ = diff_ != nullptr ? OpenScratchFile() : nullptr;
    if (hunk_ == nullptr) return Failed(IDS_DIFF_SCRATCH_FAILED, errno);
    if (binary_) {
        // Binary content without a difference leaves diff_ empty, and Show then prints nothing.
        if (differs_ && !WriteBinaryDiff(target_, diff_))
            return Failed(IDS_DIFF_SCRATCH_FAILED, errno);
    } else {
        switch (WriteUnifiedDiff(file.descriptor, fileno(result_), target_, diff_, hunk_)) {
            case DiffEnd::Written:
                break;
            case DiffEnd::ReadFailed:
                return Failed(IDS_DIFF_READ_FAILED, errno);
            case DiffEnd::WriteFailed:
                return Failed(IDS_DIFF_SCRATCH_FAILED, errno);
            case DiffEnd::OutOfMemory:
                return Failed(IDS_OUT_OF_MEMORY, 0);
        }
    }
    // The diff shows what the file held when it was read only if it still holds it.
    FileIdentity now;
    // Checked after the diff is made, so that a change during its reading is noticed too.
    if (!IdentityOf(file.descriptor, now) || !IsUnchanged(file.identity, now)) {
        return Failed(IDS_DIFF_TARGET_CHANGED, 0);
    }
    return true;
}

bool TargetDiff::Show() {
    errno = 0;
    if (CopyToStandardOutput(diff_) != 0) return true;
    ReportFailure(standardStreamName, IDS_TARGET_WRITE_FAILED, errno);
    return false;
}
