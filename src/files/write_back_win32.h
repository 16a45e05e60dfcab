// The write-back that Windows cannot be asked to start: a thread of the program's own flushes
// a new file to the disk (FlushFileBuffers) while its writer goes on writing it, so that the
// commit's flush of a long result finds little left to wait for. It follows one file at a
// time, the one that the replacements of file_replacement_win32.cpp write; kestrova-cli
// writes one at a time on Windows (ReplacementBatchLimit). Wine flushes in the program's own
// process and lets the writes go on meanwhile; Windows makes the calls on one synchronous
// handle wait for each other, so a write there waits for the flush under way, which still
// leaves the commit's flush less to do.
#pragma once

#include <windows.h>

// Asks the thread to flush `file`, open for writing, once it holds writeBackBytes more than
// when its last flush was asked for, unless the thread is flushing already (the next call asks
// again) or follows another file. Without a thread, which is started at the first flush asked
// for, nothing happens.
void FlushBehindWrites(HANDLE file);

// Waits until the thread has let go of `file`, which may then be closed. False, with the
// system's reason in GetLastError(), when a flush of it behind the writes failed: a later
// flush need not fail too for what that one could not write.
bool EndFlushBehind(HANDLE file);
