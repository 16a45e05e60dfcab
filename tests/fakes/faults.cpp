#include "fakes/faults.h"

#include <atomic>
#include <csignal>

namespace {

constexpr int pointCount = 5;

// The engine asks for heap on its threads too, so the occurrences are counted atomically:
// each one has its own number, whichever thread reaches it.
struct Arming {
    std::atomic<int> failAt{0};
    std::atomic<int> occurrences{0};
    std::atomic<int> stopAt{0};

    void Set(int fail, int stop) {
        failAt = fail;
        occurrences = 0;
        stopAt = stop;
    }
};

Arming armings[pointCount];

Arming& ArmingOf(FaultPoint point) { return armings[static_cast<int>(point)]; }

}  // namespace

void FailAt(FaultPoint point, int n) { ArmingOf(point).Set(n, 0); }

void StopAt(FaultPoint point, int n) { ArmingOf(point).Set(0, n); }

int OccurrencesOf(FaultPoint point) { return ArmingOf(point).occurrences; }

void DisarmFaults() {
    for (Arming& arming : armings) arming.Set(0, 0);
}

bool FaultAt(FaultPoint point) {
    Arming& arming = ArmingOf(point);
    const int occurrence = ++arming.occurrences;
#ifdef SIGSTOP
    if (occurrence == arming.stopAt) std::raise(SIGSTOP);
#endif
    return occurrence == arming.failAt;
}
