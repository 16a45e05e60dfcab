/*
 * Splits a file into lines through one 64 KiB buffer, keeping an offset, length and hash for each.
 * Prepare must succeed before Next, which refills the buffer and moves position_ forward. BytesAt
 * leaves both as they are, so lines can be compared between calls of Next.
 */
#include "cli/diff_lines.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "cli/read_input.h"

namespace {

// Large enough that a file is read in few requests, small enough to be no burden.
constexpr size_t bufferSize = size_t{1} << 16;

// FNV-1a: a line's hash tells most unequal lines apart at once, without a second read.
constexpr uint64_t hashStart = 14695981039346656037u;
constexpr uint64_t hashPrime = 1099511628211u;

uint64_t HashBytes(uint64_t hash, const char* bytes, size_t count) {
    for (size_t k = 0; k < count; ++k) {
        // Without the cast, a byte above 127 could be sign-extended and change the hash's upper
        // bits too.
        hash = (hash ^ static_cast<unsigned char>(bytes[k])) * hashPrime;
    }
    return hash;
}

}  // namespace

bool DiffLines::Prepare() { return buffer_.Size() == bufferSize || buffer_.Resize(bufferSize); }

DiffLines::Step DiffLines::Next(DiffLine& line) {
    line.start = position_;
    line.hash = hashStart;
    for (;;) {
        // The buffer is used up, perhaps in mid-line; length and hash carry over the refill. A
        // 100000-byte line at the start of a full buffer takes 65536 bytes here and the other
        // 34464 from later reads.
        if (position_ == bufferStart_ + static_cast<int64_t>(buffered_)) {
            ptrdiff_t count = ReadInputAt(descriptor_, position_, buffer_.Data(), bufferSize);
            if (count < 0) return Step::Failed;
            if (count == 0) {
                // Bytes since line.start form a last line without LF; with none, a final LF adds
                // no empty line.
                if (position_ == line.start) return Step::End;
                line.length = position_ - line.start;
                line.endsInNewline = false;
                return Step::Line;
            }
            bufferStart_ = position_;
            buffered_ = static_cast<size_t>(count);
        }
        const char* from = buffer_.Data() + (position_ - bufferStart_);
        const size_t left = buffered_ - static_cast<size_t>(position_ - bufferStart_);
        const char* newline = static_cast<const char*>(std::memchr(from, '\n', left));
        const size_t taken = newline != nullptr ? static_cast<size_t>(newline - from) + 1 : left;
        line.hash = HashBytes(line.hash, from, taken);
        position_ += static_cast<int64_t>(taken);
        if (newline != nullptr) {
            line.length = position_ - line.start;
            line.endsInNewline = true;
            return Step::Line;
        }
    }
}

const char* DiffLines::BytesAt(int64_t offset, size_t& count, char* spare, size_t room) {
    const int64_t bufferEnd = bufferStart_ + static_cast<int64_t>(buffered_);
    if (offset >= bufferStart_ && offset < bufferEnd) {
        count = std::min(count, static_cast<size_t>(bufferEnd - offset));
        return buffer_.Data() + (offset - bufferStart_);
    }
    // A read of 0 bytes sets no errno, so a stale value would pass for the reason.
    errno = 0;
    ptrdiff_t read = ReadInputAt(descriptor_, offset, spare, std::min(count, room));
    if (read <= 0) return nullptr;
    count = static_cast<size_t>(read);
    return spare;
}

bool CompareLines(DiffLines& firstLines, const DiffLine& first, DiffLines& secondLines,
                  const DiffLine& second, bool& same) {
    // Equal hashes don't prove equal bytes, so the loop confirms them; equal lengths let one bound
    // serve both sides.
    same = first.length == second.length && first.hash == second.hash &&
           first.endsInNewline == second.endsInNewline;
    char firstSpare[4096];
    char secondSpare[4096];
    for (int64_t done = 0; same && done < first.length;) {
        size_t firstCount = static_cast<size_t>(first.length - done);
        const char* firstBytes =
            firstLines.BytesAt(first.start + done, firstCount, firstSpare, sizeof firstSpare);
        if (firstBytes == nullptr) return false;
        // The second side's bytes are compared as far as the first side's reach.
        size_t count = firstCount;
        // This may lower count: with 4096 bytes from the first side and 1000 here, 1000 are
        // compared and both sides resume there.
        const char* secondBytes =
            secondLines.BytesAt(second.start + done, count, secondSpare, sizeof secondSpare);
        if (secondBytes == nullptr) return false;
        same = std::memcmp(firstBytes, secondBytes, count) == 0;
        done += static_cast<int64_t>(count);
    }
    return true;
}
