// Checks of the exchange engine's invariants. They sit in the scan's inner loops, where a
// release build cannot pay for them, so they are compiled only into the builds that hunt for
// faults: the sanitize and fuzz presets define KESTROVA_ASSERTS. Elsewhere a check compiles
// to nothing, and its condition is never evaluated.
#pragma once

#ifdef KESTROVA_ASSERTS
#include <cstdio>
#include <cstdlib>

[[noreturn]] inline void FailEngineAssertion(const char* condition, const char* file, int line) {
    std::fprintf(stderr, "%s:%d: the engine's invariant %s does not hold\n", file, line, condition);
    std::abort();
}

#define KESTROVA_ASSERT(condition) \
    ((condition) ? static_cast<void>(0) : FailEngineAssertion(#condition, __FILE__, __LINE__))
#else
// The condition is still compiled, after a `false &&` that keeps it from running, so that a
// check cannot rot in the builds that leave it out. Inside sizeof instead, the functions that
// only checks call would be used nowhere that needs their code, which clang warns of.
#define KESTROVA_ASSERT(condition) static_cast<void>(false && (condition))
#endif
