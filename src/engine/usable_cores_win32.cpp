/*
 * Counts the set bits of the process's affinity mask, falling back on the system's processor
 * count.
 */
#include "engine/usable_cores.h"

#include <windows.h>

int UsableCores() {
    DWORD_PTR process = 0;
    DWORD_PTR system = 0;
    // The call can succeed with a zero mask, when the process has threads in several processor
    // groups.
    if (GetProcessAffinityMask(GetCurrentProcess(), &process, &system) && process != 0) {
        return __builtin_popcountll(static_cast<unsigned long long>(process));
    }
    SYSTEM_INFO info;
    GetSystemInfo(&info);
    return info.dwNumberOfProcessors > 0 ? static_cast<int>(info.dwNumberOfProcessors) : 1;
}
