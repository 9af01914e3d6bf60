// The wait on systems without an atomic way to swap the signal mask and
// wait (macOS: its pselect is not atomic): every recording handler writes a
// byte to a pipe that the wait polls with the descriptor, so a signal that
// comes between the look at the flags and the poll still ends the wait.
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>

#include "signals/recorded_signals_posix.h"

namespace {

// The self-pipe: read end, write end; -1 until made, or when it could not
// be (no descriptor left): the wait then looks at the flags every
// slice_milliseconds instead.
int wake_pipe[2] = {-1, -1};
bool pipe_tried = false;
constexpr int slice_milliseconds = 50;

void make_pipe() {
  pipe_tried = true;
  int ends[2];
  if (pipe(ends) != 0) return;
  for (const int end : ends) {
    fcntl(end, F_SETFD, FD_CLOEXEC);
    fcntl(end, F_SETFL, fcntl(end, F_GETFL) | O_NONBLOCK);
  }
  wake_pipe[0] = ends[0];
  wake_pipe[1] = ends[1];
}

void drain_pipe() {
  char bytes[64];
  while (wake_pipe[0] >= 0 && read(wake_pipe[0], bytes, sizeof bytes) > 0) {
  }
}

// One poll of `fd` and the pipe, with the signals of `wake` let in only
// meanwhile. The count poll gives, or -1 with errno.
int poll_once(pollfd& ready, int milliseconds, wake_on wake) {
  pollfd fds[2] = {ready, {wake_pipe[0], POLLIN, 0}};
  const nfds_t count = wake_pipe[0] >= 0 ? 2 : 1;
  const int limit = count == 2 || milliseconds == 0
                        ? milliseconds
                        : (milliseconds < 0 || milliseconds > slice_milliseconds
                               ? slice_milliseconds
                               : milliseconds);
  sigset_t before;
  sigprocmask(SIG_SETMASK, &mask_inside_wait(wake), &before);
  const int got = poll(fds, count, limit);
  const int saved = errno;
  sigprocmask(SIG_SETMASK, &before, nullptr);
  drain_pipe();
  ready = fds[0];
  errno = saved;
  return ready.revents != 0 ? 1 : got < 0 ? -1 : 0;
}

}  // namespace

void wake_waiting() {
  if (wake_pipe[1] < 0) return;
  const int saved = errno;
  const char byte = 0;
  [[maybe_unused]] const ssize_t put = write(wake_pipe[1], &byte, 1);
  errno = saved;
}

io_result wait_until_ready(int fd, short events, int milliseconds,
                           wake_on wake) {
  if (!pipe_tried) make_pipe();
  // After an ending signal, only a look: nothing may wait any more.
  const bool came = signal_came(wake);
  if (came) milliseconds = 0;
  const timespec start = monotonic_now();
  for (;;) {
    pollfd ready{fd, events, 0};
    const int left =
        milliseconds < 0 ? -1 : milliseconds_left(milliseconds, start);
    const int got = poll_once(ready, left, wake);
    if (got > 0 && (came || !signal_came(wake))) return {};
    if (came || signal_came(wake)) return {io_status::interrupted};
    if (got < 0 && errno != EINTR) {
      return {io_status::failed, 0, errno != 0 ? errno : EIO};
    }
    if (milliseconds >= 0 && milliseconds_left(milliseconds, start) == 0) {
      return {io_status::timed_out};
    }
  }
}
