// Failures on request, at the program's fault points: each call arms one point to fail at
// its `n`th occurrence from now (1 is the next one) and at no other; 0 disarms it.
#pragma once

#include "common/fault_points.h"

void FailAt(FaultPoint point, int n);

// Stops the process, as SIGSTOP does, at the `n`th occurrence of `point` from now, so that a
// test can act while it waits there; once continued, it goes on without failing. POSIX only.
void StopAt(FaultPoint point, int n);

// How often `point` was reached since it was last armed.
int OccurrencesOf(FaultPoint point);

inline void RefuseHeapRequest(int n) { FailAt(FaultPoint::HeapRequest, n); }
inline void FailStreamWrite(int n) { FailAt(FaultPoint::StreamWrite, n); }
inline void FailStreamClose(int n) { FailAt(FaultPoint::StreamClose, n); }
inline void FailFileReplace(int n) { FailAt(FaultPoint::FileReplace, n); }
inline int HeapRequestCount() { return OccurrencesOf(FaultPoint::HeapRequest); }

// Disarms every point.
void DisarmFaults();
