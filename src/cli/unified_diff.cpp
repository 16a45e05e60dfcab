#include "cli/unified_diff.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "cli/diff_lines.h"
#include "common/heap_array.h"
#include "files/file_stream.h"

namespace {

// The lines of context around each change, as diff -u gives them; changes closer than twice
// this share a hunk.
constexpr int contextLines = 3;

// The lines looked ahead on each side for one that both hold again, a power of 2. A change
// of up to this many lines is found as it is; their places take 32 KiB a side, and the index
// of one side's 12 KiB.
constexpr size_t windowLines = 1024;

bool Put(std::FILE* out, const char* bytes, size_t count) {
    return count == 0 || WriteToStream(bytes, count, out) == count;
}

bool PutText(std::FILE* out, const char* text) { return Put(out, text, std::strlen(text)); }

// Whether diff writes `name` in its headers as it is: printable ASCII but a space, a quotation
// mark and a backslash, which would end or change it.
bool IsPlainName(const char* name) {
    for (const char* c = name; *c != '\0'; ++c) {
        if (*c <= ' ' || *c > '~' || *c == '"' || *c == '\\') return false;
    }
    return *name != '\0';
}

// Writes `name` as diff writes a file's name in its headers: as it is, or else within
// quotation marks, with C's escapes for what would end or change it and the octal number of
// every other byte that is not printable ASCII. patch and git apply read both back.
bool PutName(std::FILE* out, const char* name) {
    if (IsPlainName(name)) return PutText(out, name);
    char piece[256];
    size_t used = 0;
    piece[used++] = '"';
    for (const char* c = name; *c != '\0'; ++c) {
        // The longest escape of a byte, and the closing mark, always fit.
        if (used > sizeof piece - 8) {
            if (!Put(out, piece, used)) return false;
            used = 0;
        }
        const unsigned char byte = static_cast<unsigned char>(*c);
        const char* escape = byte == '"'    ? "\\\""
                             : byte == '\\' ? "\\\\"
                             : byte == '\t' ? "\\t"
                             : byte == '\n' ? "\\n"
                                            : nullptr;
        if (escape != nullptr) {
            piece[used++] = escape[0];
            piece[used++] = escape[1];
        } else if (byte < ' ' || byte > '~') {
            used += static_cast<size_t>(std::snprintf(piece + used, 5, "\\%03o", byte));
        } else {
            piece[used++] = static_cast<char>(byte);
        }
    }
    piece[used++] = '"';
    return Put(out, piece, used);
}

// The lines of one side read ahead of the walk: a ring of up to windowLines.
class LineWindow {
public:
    explicit LineWindow(DiffLines& lines) : lines_(lines) {}

    bool Prepare() { return lines_.Prepare() && ring_.Resize(windowLines); }

    // Reads lines until the window holds `count` or the file has ended. False, with the
    // reason in errno, when the file cannot be read.
    bool FillTo(size_t count) {
        while (count_ < count && !ended_) {
            DiffLine& line = ring_[(head_ + count_) & (windowLines - 1)];
            DiffLines::Step step = lines_.Next(line);
            if (step == DiffLines::Step::Failed) return false;
            if (step == DiffLines::Step::End) ended_ = true;
            if (step == DiffLines::Step::Line) ++count_;
        }
        return true;
    }

    size_t Count() const { return count_; }
    const DiffLine& At(size_t k) const { return ring_[(head_ + k) & (windowLines - 1)]; }
    void Pop() {
        head_ = (head_ + 1) & (windowLines - 1);
        --count_;
    }
    DiffLines& Lines() { return lines_; }

private:
    DiffLines& lines_;
    HeapArray<DiffLine> ring_;
    size_t head_ = 0;
    size_t count_ = 0;
    bool ended_ = false;
};

// Turns the walk's lines, the same on both sides, removed or added, into hunks with their
// context, and writes them after the headers, which come before the first.
class HunkWriter {
public:
    HunkWriter(DiffLines& before, DiffLines& after, const char* name, std::FILE* out,
               std::FILE* hunk)
        : before_(before), after_(after), name_(name), out_(out), hunk_(hunk) {}

    // A line that both sides hold, as `before` holds it.
    bool Same(const DiffLine& line) {
        ++beforeLine_;
        ++afterLine_;
        if (!inHunk_) {
            // Only the last lines before a change are its context.
            if (keptCount_ == contextLines) {
                std::memmove(kept_, kept_ + 1, sizeof kept_[0] * (contextLines - 1));
                --keptCount_;
            }
            kept_[keptCount_++] = line;
            return true;
        }
        kept_[keptCount_++] = line;
        if (keptCount_ <= 2 * contextLines) return true;
        // The change is over: its context follows it, and the last lines may lead the next.
        if (!PutKept(contextLines) || !Close()) return false;
        std::memmove(kept_, kept_ + keptCount_ - contextLines, sizeof kept_[0] * contextLines);
        keptCount_ = contextLines;
        return true;
    }

    bool Removed(const DiffLine& line) {
        if (!Change() || !PutLine(before_, '-', line)) return false;
        ++beforeLine_;
        ++beforeCount_;
        return true;
    }

    bool Added(const DiffLine& line) {
        if (!Change() || !PutLine(after_, '+', line)) return false;
        ++afterLine_;
        ++afterCount_;
        return true;
    }

    // Writes the last hunk, if one is open.
    bool Finish() {
        if (!inHunk_) return true;
        return PutKept(keptCount_ < contextLines ? keptCount_ : contextLines) && Close();
    }

    DiffEnd Failure() const { return failure_; }

private:
    // Before a removed or added line: opens a hunk with the context kept, or puts the lines
    // kept since the hunk's last change in it.
    bool Change() {
        if (!inHunk_) {
            std::rewind(hunk_);
            hunkLength_ = 0;
            beforeStart_ = beforeLine_ - keptCount_;
            afterStart_ = afterLine_ - keptCount_;
            beforeCount_ = 0;
            afterCount_ = 0;
            inHunk_ = true;
        }
        if (!PutKept(keptCount_)) return false;
        keptCount_ = 0;
        return true;
    }

    // Puts the first `count` lines kept in the hunk as context.
    bool PutKept(int count) {
        for (int k = 0; k < count; ++k) {
            if (!PutLine(before_, ' ', kept_[k])) return false;
            ++beforeCount_;
            ++afterCount_;
        }
        return true;
    }

    bool Written(std::FILE* into, const char* bytes, size_t count) {
        if (Put(into, bytes, count)) return true;
        failure_ = DiffEnd::WriteFailed;
        return false;
    }

    // Writes `line` of `lines` to the hunk after `mark`.
    bool PutLine(DiffLines& lines, char mark, const DiffLine& line) {
        if (!Written(hunk_, &mark, 1)) return false;
        char spare[4096];
        for (int64_t done = 0; done < line.length;) {
            size_t count = static_cast<size_t>(line.length - done);
            const char* bytes = lines.BytesAt(line.start + done, count, spare, sizeof spare);
            if (bytes == nullptr) {
                failure_ = DiffEnd::ReadFailed;
                return false;
            }
            if (!Written(hunk_, bytes, count)) return false;
            done += static_cast<int64_t>(count);
        }
        hunkLength_ += 1 + line.length;
        if (line.endsInNewline) return true;
        static const char noNewline[] = "\n\\ No newline at end of file\n";
        hunkLength_ += static_cast<int64_t>(sizeof noNewline - 1);
        return Written(hunk_, noNewline, sizeof noNewline - 1);
    }

    // Writes the headers before the first hunk, then the hunk's line numbers and its lines.
    bool Close() {
        inHunk_ = false;
        if (!headersWritten_) {
            headersWritten_ = true;
            if (!Written(out_, "--- ", 4) || !PutName(out_, name_) || !Written(out_, "\n+++ ", 5) ||
                !PutName(out_, name_) || !Written(out_, "\n", 1)) {
                failure_ = DiffEnd::WriteFailed;
                return false;
            }
        }
        char numbers[128];
        int length = std::snprintf(numbers, sizeof numbers, "@@ -");
        length += PutRange(numbers + length, sizeof numbers - length, beforeStart_, beforeCount_);
        length += std::snprintf(numbers + length, sizeof numbers - length, " +");
        length += PutRange(numbers + length, sizeof numbers - length, afterStart_, afterCount_);
        length += std::snprintf(numbers + length, sizeof numbers - length, " @@\n");
        if (!Written(out_, numbers, static_cast<size_t>(length))) return false;
        return CopyHunk();
    }

    // A side's lines in a hunk as diff numbers them: from the first, and how many unless one;
    // none are numbered after the line before them, as patch expects of an empty file.
    static int PutRange(char* into, size_t room, int64_t before, int64_t count) {
        const long long first = static_cast<long long>(before) + (count > 0 ? 1 : 0);
        if (count == 1) return std::snprintf(into, room, "%lld", first);
        return std::snprintf(into, room, "%lld,%lld", first, static_cast<long long>(count));
    }

    bool CopyHunk() {
        if (std::fflush(hunk_) != 0) {
            failure_ = DiffEnd::WriteFailed;
            return false;
        }
        std::rewind(hunk_);
        char piece[size_t{1} << 14];
        for (int64_t left = hunkLength_; left > 0;) {
            size_t wanted = left < static_cast<int64_t>(sizeof piece) ? static_cast<size_t>(left)
                                                                      : sizeof piece;
            errno = 0;
            if (std::fread(piece, 1, wanted, hunk_) != wanted) {
                failure_ = DiffEnd::ReadFailed;
                return false;
            }
            if (!Written(out_, piece, wanted)) return false;
            left -= static_cast<int64_t>(wanted);
        }
        return true;
    }

    DiffLines& before_;
    DiffLines& after_;
    const char* const name_;
    std::FILE* const out_;
    std::FILE* const hunk_;
    DiffEnd failure_ = DiffEnd::Written;
    bool headersWritten_ = false;
    bool inHunk_ = false;
    int64_t hunkLength_ = 0;  // the bytes of the hunk's lines in `hunk_`
    // The lines walked so far on each side, and the hunk's first line and lines on each.
    int64_t beforeLine_ = 0;
    int64_t afterLine_ = 0;
    int64_t beforeStart_ = 0;
    int64_t afterStart_ = 0;
    int64_t beforeCount_ = 0;
    int64_t afterCount_ = 0;
    // Outside a hunk, the last lines that both sides hold, up to the context of a change to
    // come; in a hunk, those since its last change, until there are too many to join the next.
    DiffLine kept_[2 * contextLines + 1];
    int keptCount_ = 0;
};

// Whether the lines at `inBefore` and `inAfter` are the same. False, with the reason in errno,
// when one cannot be read again.
bool SameAt(LineWindow& before, size_t inBefore, LineWindow& after, size_t inAfter, bool& same) {
    const DiffLine& x = before.At(inBefore);
    const DiffLine& y = after.At(inAfter);
    same = x.hash == y.hash && x.length == y.length;
    return !same || CompareLines(before.Lines(), x, after.Lines(), y, same);
}

// Counts the same lines from `inBefore` and `inAfter` on, whose first pair is the same, up to
// `enough`. False, with the reason in errno, when a line cannot be read again.
bool CountSame(LineWindow& before, size_t inBefore, LineWindow& after, size_t inAfter,
               size_t enough, size_t& count) {
    count = 1;
    while (count < enough && inBefore + count < before.Count() && inAfter + count < after.Count()) {
        bool same = false;
        if (!SameAt(before, inBefore + count, after, inAfter + count, same)) return false;
        if (!same) break;
        ++count;
    }
    return true;
}

// Finds, past the first lines of the two windows, which differ, where the two sides meet
// again: the nearest pair of same lines that as many same lines as a hunk's context follow,
// or that end both windows, so that a blank line or a brace that both sides hold does not
// split a change; nearest by the fewest lines passed on both sides together, and then by the
// most even split, since a rule changes lines in place. Where there is no such pair, the
// nearest pair of same lines will do; where there is none, every line of both windows is
// passed. Near pairs are tried one by one, since most changes are a line or a few; beyond
// them an index of the lines of `after` by their hashes finds the pairs, so that a window in
// which every line changed costs the lines it holds, not their square.
class MeetingSearch {
public:
    bool Prepare() { return heads_.Resize(indexSlots) && next_.Resize(windowLines); }

    // Sets how many lines of each side are passed. False, with the reason in errno, when a
    // line cannot be read again.
    bool Find(LineWindow& before, LineWindow& after, size_t& beforeSkip, size_t& afterSkip) {
        beforeSkip = before.Count();
        afterSkip = after.Count();
        if (before.Count() == 0 || after.Count() == 0) return true;
        confirmed_ = Meeting{};
        nearest_ = Meeting{};
        const size_t nearPassed = std::min(nearLines, before.Count() + after.Count() - 2);
        for (size_t passed = 1; passed <= nearPassed && !confirmed_.found; ++passed) {
            for (size_t inBefore = 0; inBefore <= passed; ++inBefore) {
                if (!Consider(before, inBefore, after, passed - inBefore)) return false;
            }
        }
        if (!confirmed_.found && !ConsiderIndexed(before, after)) return false;
        const Meeting& meeting = confirmed_.found ? confirmed_ : nearest_;
        if (meeting.found) {
            beforeSkip = meeting.inBefore;
            afterSkip = meeting.inAfter;
        }
        return true;
    }

private:
    // The lines passed on both sides together that are tried pair by pair.
    static constexpr size_t nearLines = 16;
    // Twice the window's lines, a power of 2, so that few lines share a slot.
    static constexpr size_t indexSlots = 2 * windowLines;
    static constexpr int32_t noLine = -1;

    struct Meeting {
        bool found = false;
        size_t inBefore = 0;
        size_t inAfter = 0;
        // Lower is nearer: the lines passed, then how uneven the split is.
        uint64_t Rank() const {
            const size_t uneven = inBefore > inAfter ? inBefore - inAfter : inAfter - inBefore;
            return found ? (inBefore + inAfter) * (4 * windowLines) + uneven : UINT64_MAX;
        }
    };

    // Takes the pair of lines at `inBefore` and `inAfter`, where they are the same and nearer
    // than those found. False, with the reason in errno, when a line cannot be read again.
    bool Consider(LineWindow& before, size_t inBefore, LineWindow& after, size_t inAfter) {
        if (inBefore >= before.Count() || inAfter >= after.Count()) return true;
        const Meeting pair{true, inBefore, inAfter};
        if (pair.Rank() >= confirmed_.Rank()) return true;
        bool same = false;
        if (!SameAt(before, inBefore, after, inAfter, same)) return false;
        if (!same) return true;
        size_t count = 0;
        if (!CountSame(before, inBefore, after, inAfter, contextLines, count)) return false;
        const bool endsBoth =
            inBefore + count == before.Count() && inAfter + count == after.Count();
        if (count == contextLines || endsBoth) confirmed_ = pair;
        if (pair.Rank() < nearest_.Rank()) nearest_ = pair;
        return true;
    }

    // Considers every pair of lines with the same hash, nearest on the side of `before` first,
    // until none can be nearer than a pair found.
    bool ConsiderIndexed(LineWindow& before, LineWindow& after) {
        std::fill(heads_.Data(), heads_.Data() + indexSlots, noLine);
        // Each slot lists its lines of `after` from the first on.
        for (size_t inAfter = after.Count(); inAfter-- > 0;) {
            int32_t& head = heads_[after.At(inAfter).hash & (indexSlots - 1)];
            next_[inAfter] = head;
            head = static_cast<int32_t>(inAfter);
        }
        for (size_t inBefore = 0; inBefore < before.Count(); ++inBefore) {
            const uint64_t hash = before.At(inBefore).hash;
            if (confirmed_.found && inBefore > confirmed_.inBefore + confirmed_.inAfter) break;
            for (int32_t line = heads_[hash & (indexSlots - 1)]; line != noLine;
                 line = next_[line]) {
                const size_t inAfter = static_cast<size_t>(line);
                if (confirmed_.found &&
                    inBefore + inAfter > confirmed_.inBefore + confirmed_.inAfter) {
                    break;
                }
                if (after.At(inAfter).hash != hash) continue;
                if (!Consider(before, inBefore, after, inAfter)) return false;
            }
        }
        return true;
    }

    HeapArray<int32_t> heads_;  // by the low bits of a hash, its first line of `after`
    HeapArray<int32_t> next_;   // by a line of `after`, the next line in its slot
    Meeting confirmed_;
    Meeting nearest_;
};

}  // namespace

DiffEnd WriteUnifiedDiff(int before, int after, const char* name, std::FILE* out, std::FILE* hunk) {
    DiffLines beforeLines(before);
    DiffLines afterLines(after);
    LineWindow beforeWindow(beforeLines);
    LineWindow afterWindow(afterLines);
    MeetingSearch search;
    if (!beforeWindow.Prepare() || !afterWindow.Prepare() || !search.Prepare()) {
        return DiffEnd::OutOfMemory;
    }
    HunkWriter writer(beforeLines, afterLines, name, out, hunk);
    for (;;) {
        if (!beforeWindow.FillTo(1) || !afterWindow.FillTo(1)) return DiffEnd::ReadFailed;
        if (beforeWindow.Count() == 0 && afterWindow.Count() == 0) break;
        if (beforeWindow.Count() > 0 && afterWindow.Count() > 0) {
            bool same = false;
            if (!CompareLines(beforeLines, beforeWindow.At(0), afterLines, afterWindow.At(0),
                              same)) {
                return DiffEnd::ReadFailed;
            }
            if (same) {
                if (!writer.Same(beforeWindow.At(0))) return writer.Failure();
                beforeWindow.Pop();
                afterWindow.Pop();
                continue;
            }
        }
        if (!beforeWindow.FillTo(windowLines) || !afterWindow.FillTo(windowLines)) {
            return DiffEnd::ReadFailed;
        }
        size_t removed = 0;
        size_t added = 0;
        if (!search.Find(beforeWindow, afterWindow, removed, added)) return DiffEnd::ReadFailed;
        for (; removed > 0; --removed) {
            if (!writer.Removed(beforeWindow.At(0))) return writer.Failure();
            beforeWindow.Pop();
        }
        for (; added > 0; --added) {
            if (!writer.Added(afterWindow.At(0))) return writer.Failure();
            afterWindow.Pop();
        }
    }
    return writer.Finish() ? DiffEnd::Written : writer.Failure();
}

bool WriteBinaryDiff(const char* name, std::FILE* out) {
    return PutText(out, "Binary files ") && PutText(out, name) && PutText(out, " and ") &&
           PutText(out, name) && PutText(out, " differ\n");
}
