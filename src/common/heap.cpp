#include "common/heap.h"

#include <cstdint>
#include <cstdlib>

#include "common/fault_points.h"

#if defined(__linux__)
#include <sys/mman.h>
#include <unistd.h>
#endif

namespace {

#if defined(__linux__)
// A block this large (a target, an engine's output) is written from end to end right after it
// is obtained, and its fresh pages would each be faulted in alone: it is asked to be backed by
// huge pages instead, where the system offers them. The advice is only advice; a refusal
// changes nothing.
constexpr size_t hugePageWorthy = size_t{8} << 20;

void AdviseHugePages(void* block, size_t size) {
    if (size < hugePageWorthy) return;
    const uintptr_t page = static_cast<uintptr_t>(sysconf(_SC_PAGESIZE));
    uintptr_t first = (reinterpret_cast<uintptr_t>(block) + page - 1) & ~(page - 1);
    uintptr_t last = (reinterpret_cast<uintptr_t>(block) + size) & ~(page - 1);
    if (last > first) madvise(reinterpret_cast<void*>(first), last - first, MADV_HUGEPAGE);
}
#else
void AdviseHugePages(void*, size_t) {}
#endif

}  // namespace

void* ResizeHeapBlock(void* block, size_t size) {
    if (FaultAt(FaultPoint::HeapRequest)) return nullptr;
    void* resized = std::realloc(block, size);
    if (resized != nullptr) AdviseHugePages(resized, size);
    return resized;
}
