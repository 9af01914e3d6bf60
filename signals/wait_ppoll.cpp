// The wait on systems with ppoll (Linux, the BSDs): it swaps in the mask
// that lets the recorded signals in and waits, in one step, so a signal
// cannot slip in between a look at the flags and the wait.
#include <poll.h>
#include <signal.h>
#include <time.h>

#include <cerrno>

#include "signals/recorded_signals_posix.h"

namespace {

int system_error() { return errno != 0 ? errno : EIO; }

timespec after_milliseconds(int milliseconds) {
  return {milliseconds / 1000,
          static_cast<long>(milliseconds % 1000) * 1000000};
}

// Takes the recorded signals of `wake` that are pending: ppoll delivers none
// when the descriptor is ready at once, so input that is always ready would
// never let one in.
void take_pending(wake_on wake) {
  const timespec now{};
  for (;;) {
    const int sig = sigtimedwait(&recorded_for(wake), nullptr, &now);
    if (sig <= 0) return;
    record_signal(sig);
  }
}

}  // namespace

void wake_waiting() {}

io_result wait_until_ready(int fd, short events, int milliseconds,
                           wake_on wake) {
  // After an ending signal, only a look: nothing may wait any more.
  const bool came = signal_came(wake);
  if (came) milliseconds = 0;
  const timespec start = monotonic_now();
  for (;;) {
    pollfd ready{fd, events, 0};
    const timespec limit = after_milliseconds(
        milliseconds < 0 ? 0 : milliseconds_left(milliseconds, start));
    errno = 0;
    const int got = ppoll(&ready, 1, milliseconds < 0 ? nullptr : &limit,
                          &mask_inside_wait(wake));
    if (got > 0 && !came) take_pending(wake);
    if (got > 0 && (came || !signal_came(wake))) return {};
    if (came || signal_came(wake)) return {io_status::interrupted};
    if (got == 0) return {io_status::timed_out};
    if (errno != EINTR) return {io_status::failed, 0, system_error()};
  }
}
