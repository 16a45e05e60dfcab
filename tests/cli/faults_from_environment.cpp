// kestrova-cli as its tests link it a second time: with the heap and file writes of the
// tests, armed from the environment before main runs, so that every out-of-memory and
// write-failure path can be played in a real process.
//   KESTROVA_REFUSE_HEAP_REQUEST=n  refuses the nth heap request
//   KESTROVA_FAIL_STREAM_WRITE=n    fails the nth file write
//   KESTROVA_STOP_AT_STREAM_WRITE=n stops the process at the nth file write
//   KESTROVA_STOP_AT_FILE_REPLACE=n stops the process at the nth commit, once the result is
//                                   whole and before the old file is checked and replaced
//   KESTROVA_FAIL_FILE_REPLACE=n    fails the nth commit there, as a failed flush would
#include <cstdlib>

#include "fakes/faults.h"

namespace {

bool ArmFromEnvironment(const char* name, void (*arm)(int)) {
    const char* value = std::getenv(name);
    if (value != nullptr) arm(std::atoi(value));
    return value != nullptr;
}

[[maybe_unused]] const bool heapArmed =
    ArmFromEnvironment("KESTROVA_REFUSE_HEAP_REQUEST", RefuseHeapRequest);
[[maybe_unused]] const bool writeArmed =
    ArmFromEnvironment("KESTROVA_FAIL_STREAM_WRITE", FailStreamWrite);
[[maybe_unused]] const bool stopArmed = ArmFromEnvironment(
    "KESTROVA_STOP_AT_STREAM_WRITE", [](int n) { StopAt(FaultPoint::StreamWrite, n); });
[[maybe_unused]] const bool replaceArmed =
    ArmFromEnvironment("KESTROVA_FAIL_FILE_REPLACE", FailFileReplace);
[[maybe_unused]] const bool replaceStopArmed = ArmFromEnvironment(
    "KESTROVA_STOP_AT_FILE_REPLACE", [](int n) { StopAt(FaultPoint::FileReplace, n); });

}  // namespace
