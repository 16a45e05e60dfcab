// A heap that can refuse a chosen request, so that each out-of-memory path can be driven.
#pragma once

// Refuses the `n`th heap request from now on (1 is the next one) and grants every other;
// 0 refuses none.
void RefuseHeapRequest(int n);

// The number of heap requests made since the last RefuseHeapRequest.
int HeapRequestCount();
