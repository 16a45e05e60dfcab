// The signals that end a run (SIGINT, SIGTERM, SIGHUP), held off in this thread for as long as
// an InterruptionsHeldOff lives, and acting once it is gone. The file replacement holds them
// off while it overwrites a file in place, so that no signal leaves the file half written; the
// pipeline starts its threads with them held off, so that only the calling thread ever takes
// them, and holding them off there holds them off in the process. On Windows there is
// nothing to hold: the console's interruptions arrive on a thread of their own.
#pragma once

#ifndef _WIN32
#include <pthread.h>

#include <csignal>
#endif

class InterruptionsHeldOff {
public:
#ifdef _WIN32
    // Written out, so that a holder that holds nothing is not taken for an unused variable.
    InterruptionsHeldOff() {}
#else
    InterruptionsHeldOff() {
        sigset_t held;
        sigemptyset(&held);
        sigaddset(&held, SIGINT);
        sigaddset(&held, SIGTERM);
        sigaddset(&held, SIGHUP);
        pthread_sigmask(SIG_BLOCK, &held, &before_);
    }
    ~InterruptionsHeldOff() { pthread_sigmask(SIG_SETMASK, &before_, nullptr); }

private:
    sigset_t before_;

public:
#endif
    InterruptionsHeldOff(const InterruptionsHeldOff&) = delete;
    InterruptionsHeldOff& operator=(const InterruptionsHeldOff&) = delete;
};
