#include "faults.h"

#include <csignal>

namespace {

constexpr int pointCount = 4;

struct Arming {
    int failAt = 0;
    int occurrences = 0;
    int stopAt = 0;
};

Arming armings[pointCount];

Arming& ArmingOf(FaultPoint point) { return armings[static_cast<int>(point)]; }

}  // namespace

void FailAt(FaultPoint point, int n) { ArmingOf(point) = {n, 0, 0}; }

void StopAt(FaultPoint point, int n) { ArmingOf(point) = {0, 0, n}; }

int OccurrencesOf(FaultPoint point) { return ArmingOf(point).occurrences; }

void DisarmFaults() {
    for (Arming& arming : armings) arming = {};
}

bool FaultAt(FaultPoint point) {
    Arming& arming = ArmingOf(point);
    ++arming.occurrences;
#ifdef SIGSTOP
    if (arming.occurrences == arming.stopAt) std::raise(SIGSTOP);
#endif
    return arming.occurrences == arming.failAt;
}
