// How many cores the process may run on: those of its affinity mask, which a user narrows with
// taskset or start /affinity, not all that the machine has.
#pragma once

// At least 1.
int UsableCores();
