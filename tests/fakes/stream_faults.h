// File writes and closes that can be made to fail, so that a full disk can be played.
#pragma once

// Makes the `n`th write from now on fail (1 is the next one), after writing only half of its
// bytes; 0 fails none.
void FailStreamWrite(int n);

// Makes the `n`th close from now on fail, as a close whose last data do not reach the disk.
void FailStreamClose(int n);
