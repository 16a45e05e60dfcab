#include "files/write_back_win32.h"

#include <cstdint>
#include <initializer_list>

#include "common/fault_points.h"

namespace {

// A flush is asked for after every 4 MiB written. Under Wine, kestrova-cli's 32 MiB benchmark
// target took about as long with 2 MiB and longer with 8 or 16 MiB, whose last flush leaves
// more for the commit's.
constexpr int64_t writeBackBytes = int64_t{4} << 20;

// The thread needs little stack: it only flushes.
constexpr SIZE_T threadStackBytes = SIZE_T{64} << 10;

// The thread and the file it follows. Only the writer's thread asks for flushes and ends them;
// `flushing` tells the two threads apart: while it is set, `file` and `failure` are the
// flushing thread's.
struct WriteBehind {
    HANDLE thread = nullptr;
    HANDLE asked = nullptr;  // set when a flush is asked for
    HANDLE ended = nullptr;  // set when a flush has ended
    bool refused = false;    // the system gave no thread: none is asked for again
    HANDLE file = nullptr;   // the file followed, or null
    int64_t askedAt = 0;     // its size when its last flush was asked for
    volatile LONG flushing = 0;
    DWORD failure = ERROR_SUCCESS;  // the first flush of `file` that failed, why
};

WriteBehind behind;

DWORD WINAPI FlushWhenAsked(void*) {
    for (;;) {
        WaitForSingleObject(behind.asked, INFINITE);
        // A refused flush is played as a full disk.
        DWORD failure = FaultAt(FaultPoint::WriteBack)   ? ERROR_DISK_FULL
                        : !FlushFileBuffers(behind.file) ? GetLastError()
                                                         : ERROR_SUCCESS;
        if (behind.failure == ERROR_SUCCESS) behind.failure = failure;
        InterlockedExchange(&behind.flushing, 0);
        SetEvent(behind.ended);
    }
}

bool IsFlushing() { return InterlockedCompareExchange(&behind.flushing, 0, 0) != 0; }

// Starts the thread, once; false when the system refuses it, and from then on.
bool HaveThread() {
    if (behind.thread != nullptr) return true;
    if (behind.refused) return false;
    behind.asked = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    behind.ended = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    if (behind.asked != nullptr && behind.ended != nullptr) {
        behind.thread = CreateThread(nullptr, threadStackBytes, FlushWhenAsked, nullptr,
                                     STACK_SIZE_PARAM_IS_A_RESERVATION, nullptr);
    }
    if (behind.thread != nullptr) return true;
    for (HANDLE event : {behind.asked, behind.ended}) {
        if (event != nullptr) CloseHandle(event);
    }
    behind.asked = behind.ended = nullptr;
    behind.refused = true;
    return false;
}

}  // namespace

void FlushBehindWrites(HANDLE file) {
    if (IsFlushing() || (behind.file != nullptr && behind.file != file)) return;
    LARGE_INTEGER size;
    const int64_t since = behind.file == file ? behind.askedAt : 0;
    if (!GetFileSizeEx(file, &size) || size.QuadPart - since < writeBackBytes || !HaveThread()) {
        return;
    }
    if (behind.file != file) behind.failure = ERROR_SUCCESS;
    behind.file = file;
    behind.askedAt = size.QuadPart;
    InterlockedExchange(&behind.flushing, 1);
    SetEvent(behind.asked);
}

bool EndFlushBehind(HANDLE file) {
    if (behind.file != file) return true;
    // The event may still be set by a flush that ended before the last was asked for.
    while (IsFlushing()) WaitForSingleObject(behind.ended, INFINITE);
    behind.file = nullptr;
    if (behind.failure == ERROR_SUCCESS) return true;
    SetLastError(behind.failure);
    return false;
}
