// What the recording handlers (ending_signals_posix.cpp) and the wait
// (waiting_*.cpp) share inside signals/: which signals came, and the signal
// mask a wait lets them in with.
#ifndef CARDSTOW_SIGNALS_RECORDED_SIGNALS_POSIX_H_
#define CARDSTOW_SIGNALS_RECORDED_SIGNALS_POSIX_H_

#include <signal.h>
#include <time.h>

#include "signals/waiting_posix.h"

// Whether a signal that ends a wait of `wake` has come and not been taken.
bool signal_came(wake_on wake);

// The signal mask inside a wait of `wake`: the process's own, with the
// signals that end such a wait let in.
const sigset_t& mask_inside_wait(wake_on wake);

// Records `sig` as its handler would: for a wait that takes a pending signal
// itself.
void record_signal(int sig);

// The signals recorded for a wait of `wake`.
const sigset_t& recorded_for(wake_on wake);

// What the wait's own file (wait_ppoll.cpp or wait_self_pipe.cpp) does:

// Called by every recording handler after noting its signal: makes a wait
// that is under way, or about to start, return. Async-signal-safe.
void wake_waiting();

// Waits, with the signals of `wake` let in, until `fd` is ready for
// `events` (1), the time passes (0; `milliseconds` -1: never), or a signal
// comes or an error (-1, errno set: EINTR for a signal).
int wait_with_signals_in(int fd, short events, int milliseconds, wake_on wake);

// Records the signals of `wake` that came while they were blocked, which a
// wait that found `fd` ready at once has not let in.
void take_pending_signals(wake_on wake);

// The monotonic clock's time now.
timespec monotonic_now();

// What is left of a wait of `milliseconds` (>= 0) that started at `start`.
int milliseconds_left(int milliseconds, const timespec& start);

#endif  // CARDSTOW_SIGNALS_RECORDED_SIGNALS_POSIX_H_
