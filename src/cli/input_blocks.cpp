#include "cli/input_blocks.h"

#include <cerrno>
#include <cstring>

#include "cli/read_input.h"
#include "cli/reports.h"
#include "files/transform_report.h"

namespace {

// The first size of a slot's buffer: a small target never takes more.
constexpr size_t firstBufferBytes = size_t{64} << 10;

// Makes `buffer` hold at least `needed` bytes, by doubling. False when the heap refuses.
bool GrowToHold(HeapArray<char>& buffer, size_t needed) {
    size_t size = buffer.Size() == 0 ? firstBufferBytes : buffer.Size();
    while (size < needed) {
        if (size + size < size) return false;
        size += size;
    }
    return size == buffer.Size() || buffer.Resize(size);
}

}  // namespace

void InputBlocks::Start(int descriptor, const char* target, bool cutsAllowed) {
    descriptor_ = descriptor;
    target_ = target;
    cutsAllowed_ = cutsAllowed;
    readsAFile_ = ReadsAFile(descriptor_);
    if (!readsAFile_) WidenPipe(descriptor_);
    ended_ = false;
    carried_ = nullptr;
    carriedLength_ = 0;
    carriedContext_ = 0;
}

bool InputBlocks::NextIsReady() { return ended_ || readsAFile_ || MoreInputWaiting(descriptor_); }

void InputBlocks::HandOn(PipelineSlot& slot, const char* start, const char* cut, size_t filled) {
    const char* bytes = slot.input.Data();
    slot.start = start;
    slot.end = cut;
    slot.openEnd = false;
    slot.seams.readFrom = bytes;
    slot.seams.readTo = cut;
    carried_ = cut;
    carriedLength_ = static_cast<size_t>(bytes + filled - cut);
    carriedContext_ = 0;
}

// Hands on the bytes up to `reach` before the last filled, cut where a match may run over:
// the next block begins with those bytes, after the few before them that its exchange reads.
void InputBlocks::HandOnOpen(PipelineSlot& slot, const char* start, size_t filled, size_t reach) {
    const char* bytes = slot.input.Data();
    const char* cut = bytes + filled - reach;
    HandOn(slot, start, cut, filled);
    slot.openEnd = true;
    slot.seams.readTo = bytes + filled;
    carriedContext_ = static_cast<size_t>(std::min(seamContextBytes, cut - bytes));
    carried_ = cut - carriedContext_;
    carriedLength_ += carriedContext_;
}

// Hands on the bytes from `start` up to the last cut in those not yet searched, if there is
// one; else, where blocks may be cut at any byte, those that the bytes after them decide.
bool InputBlocks::HandOnUpToCut(PipelineSlot& slot, const char* start, size_t filled,
                                size_t& searched) {
    const char* bytes = slot.input.Data();
    const char* cut = nullptr;
    if (!rules_.tuning.cutAtAnyByte) {
        cut = wayBack_ != nullptr
                  ? LastCutEndOfBoth(rules_, *wayBack_, bytes + searched, bytes + filled)
                  : LastCutEnd(rules_, bytes + searched, bytes + filled);
    }
    searched = filled;
    if (cut != nullptr) {
        HandOn(slot, start, cut, filled);
        return true;
    }
    // The way back is checked block by block, so its blocks wait for a cut of both ways.
    const size_t reach = static_cast<size_t>(SeamReach(rules_));
    if (wayBack_ != nullptr || bytes + filled - start <= static_cast<ptrdiff_t>(reach))
        return false;
    HandOnOpen(slot, start, filled, reach);
    return true;
}

BlockSource::Step InputBlocks::Failed(ReadResult readResult) {
    int reason = errno;
    ReportFailure(target_, TargetReadFailureText(readResult), reason);
    return Step::Failed;
}

BlockSource::Step InputBlocks::Next(PipelineSlot& slot) {
    // An input that has ended has no block more, and no room is needed to tell so: the next
    // slot has none yet while the worker may still be exchanging the last block, and where
    // the room was obtained then, a refusal would fail a target whose whole result is out.
    if (ended_ && carriedLength_ == 0) return Step::End;
    HeapArray<char>& buffer = slot.input;
    // What followed the last cut comes first, after the bytes before it that its exchange
    // reads where the last block was cut at any byte; it holds no cut itself. It may lie in
    // this very buffer, which then is large enough already.
    const size_t blockBytes = static_cast<size_t>(rules_.tuning.blockBytes);
    size_t filled = carriedLength_;
    if (!GrowToHold(buffer, filled)) {
        errno = 0;
        return Failed(ReadResult::NoMemory);
    }
    if (filled > 0) std::memmove(buffer.Data(), carried_, filled);
    const size_t context = carriedContext_;
    carried_ = nullptr;
    carriedLength_ = 0;
    carriedContext_ = 0;
    size_t searched = filled;
    for (;;) {
        // The buffer may have moved as it grew.
        const char* start = buffer.Data() + context;
        if (ended_) {
            if (filled == context) return Step::End;
            HandOn(slot, start, buffer.Data() + filled, filled);
            return Step::Block;
        }
        if (cutsAllowed_ && filled >= blockBytes && HandOnUpToCut(slot, start, filled, searched)) {
            return Step::Block;
        }
        if (filled == buffer.Size() && !GrowToHold(buffer, filled + 1)) {
            errno = 0;
            return Failed(ReadResult::NoMemory);
        }
        ptrdiff_t count =
            ReadSomeInput(descriptor_, buffer.Data() + filled, buffer.Size() - filled);
        if (count < 0) return Failed(ReadResult::Unreadable);
        if (count == 0) {
            ended_ = true;
            continue;
        }
        filled += static_cast<size_t>(count);
        // What has come so far is transformed now when nothing more is there yet, so that
        // the result of a slow input follows it.
        if (cutsAllowed_ && !readsAFile_ && !MoreInputWaiting(descriptor_) &&
            HandOnUpToCut(slot, buffer.Data() + context, filled, searched)) {
            return Step::Block;
        }
    }
}
