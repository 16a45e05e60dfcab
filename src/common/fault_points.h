// The places on the data path where a resource can fail: a heap request, a file write, the
// close that flushes it, the step that puts a new file in the old one's place, and on Windows
// the flush of a new file behind its writes (write_back_win32.h). Each asks
// FaultAt before it acts. The programs link fault_points_none.cpp, where nothing ever fails
// this way; the tests link a version that fails the occurrences they choose, so that every
// out-of-memory and full-disk path is played without depending on the machine.
#pragma once

enum class FaultPoint {
    HeapRequest,
    StreamWrite,
    StreamClose,
    FileReplace,
    WriteBack,
};

// True when this occurrence of `point` is to fail.
bool FaultAt(FaultPoint point);
