#include "engine/usable_cores.h"

#include <sched.h>
#include <unistd.h>

int UsableCores() {
#ifdef CPU_COUNT
    cpu_set_t cores;
    if (sched_getaffinity(0, sizeof cores, &cores) == 0) {
        int count = CPU_COUNT(&cores);
        if (count > 0) return count;
    }
#endif
    // A machine of more cores than the mask holds, or a system without affinity masks.
    long online = sysconf(_SC_NPROCESSORS_ONLN);
    return online > 0 ? static_cast<int>(online) : 1;
}
