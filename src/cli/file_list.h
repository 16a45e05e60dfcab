// The list of targets that kestrova-cli --files-from reads: names one a line, or each ended by
// a NUL (-0, as find -print0 writes them), taken as they are, without wildcards; an empty one
// is skipped. The list is read as the run goes, a name at a time, so that it may come from a
// program that is still writing it; only the name being read is held, in room that grows
// with it as long as the heap gives it.
#pragma once

#include <cstddef>

#include "common/heap_array.h"
#include "files/file_replacement.h"

class FileList {
public:
    // Opens the list `name`, standard input for "-". False, having reported why, when it
    // cannot be opened.
    bool Open(const char* name, bool nullSeparated);

    // The next name, which lasts until the next call; null at the end of the list, or once it
    // has failed to be read, which is reported.
    const char* Next();

    // Whether a failure was reported.
    bool HasFailed() const { return failed_; }

private:
    const char* Stop(int textId, int reason);

    const char* name_ = nullptr;
    ScopedHeldFile file_;
    int descriptor_ = -1;
    char separator_ = '\n';
    HeapArray<char> buffer_;
    size_t start_ = 0;   // of the next name in buffer_
    size_t filled_ = 0;  // bytes read into buffer_
    bool ended_ = false;
    bool failed_ = false;
};
