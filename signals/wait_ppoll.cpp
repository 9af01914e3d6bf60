// The wait on systems with ppoll (Linux, the BSDs): it swaps in the mask
// that lets the recorded signals in and waits, in one step, so a signal
// cannot slip in between a look at the flags and the wait.
#include <poll.h>
#include <signal.h>
#include <time.h>

#include "signals/recorded_signals_posix.h"

namespace {

timespec after_milliseconds(int milliseconds) {
  return {milliseconds / 1000,
          static_cast<long>(milliseconds % 1000) * 1000000};
}

}  // namespace

void wake_waiting() {}

int wait_with_signals_in(int fd, short events, int milliseconds, wake_on wake) {
  pollfd ready{fd, events, 0};
  const timespec limit =
      after_milliseconds(milliseconds < 0 ? 0 : milliseconds);
  return ppoll(&ready, 1, milliseconds < 0 ? nullptr : &limit,
               &mask_inside_wait(wake));
}

// ppoll lets no signal in when the descriptor is ready at once: those that
// are pending are taken here.
void take_pending_signals(wake_on wake) {
  const timespec now{};
  for (;;) {
    const int sig = sigtimedwait(&recorded_for(wake), nullptr, &now);
    if (sig <= 0) return;
    record_signal(sig);
  }
}
