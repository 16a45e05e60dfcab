// What kestrova-cli --diff keeps of a target while it is transformed, and the diff it then
// makes of it (unified_diff.h). The result is kept a second time in a scratch file, whatever
// its place, so that it can be read again: the new file of -i is open for writing alone. The
// target is read again through the descriptor it was read by, never by its name. The diff is
// made into a scratch file of its own and shown only once the target has been dealt with, so
// that standard output has a diff only of a result that is in its place (-i) and of the very
// content that the result was made from.
#pragma once

#include <cstddef>
#include <cstdio>

#include "files/file_replacement.h"

class TargetDiff {
public:
    TargetDiff() = default;
    TargetDiff(const TargetDiff&) = delete;
    TargetDiff& operator=(const TargetDiff&) = delete;
    ~TargetDiff();

    // Opens the scratch file for the result of `target`. False, having reported why.
    bool Begin(const char* target);

    // Keeps the `resultLength` bytes of the result made of the `inputLength` bytes of the
    // target at `input`, and notes whether either holds a NUL, which makes them binary to diff.
    void Keep(const char* input, ptrdiff_t inputLength, const char* result, ptrdiff_t resultLength);

    // Makes the diff of the target, still open as `file`, to its result, once the whole result
    // is kept. False, having reported why, when it cannot be made or the file has changed
    // since it was opened.
    bool Make(const HeldFile& file);

    // Writes the diff made to standard output. False, having reported why, when standard
    // output refuses it.
    bool Show();

private:
    bool Failed(int textId, int reason);

    const char* target_ = nullptr;
    std::FILE* result_ = nullptr;
    std::FILE* diff_ = nullptr;
    std::FILE* hunk_ = nullptr;
    bool binary_ = false;
    bool differs_ = false;     // a byte of the result differs from the target's
    bool keepFailed_ = false;  // a write to `result_` failed, with errno `keepReason_`
    int keepReason_ = 0;
};
