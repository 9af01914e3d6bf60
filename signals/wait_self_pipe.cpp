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

}  // namespace

void wake_waiting() {
  if (wake_pipe[1] < 0) return;
  const int saved = errno;
  const char byte = 0;
  [[maybe_unused]] const ssize_t put = write(wake_pipe[1], &byte, 1);
  errno = saved;
}

int wait_with_signals_in(int fd, short events, int milliseconds, wake_on wake) {
  if (!pipe_tried) make_pipe();
  pollfd fds[2] = {{fd, events, 0}, {wake_pipe[0], POLLIN, 0}};
  const nfds_t count = wake_pipe[0] >= 0 ? 2 : 1;
  // Without the pipe, the flags are looked at every slice.
  const int limit =
      count == 2 || (milliseconds >= 0 && milliseconds < slice_milliseconds)
          ? milliseconds
          : slice_milliseconds;
  sigset_t before;
  sigprocmask(SIG_SETMASK, &mask_inside_wait(wake), &before);
  const int got = poll(fds, count, limit);
  const int saved = errno;
  sigprocmask(SIG_SETMASK, &before, nullptr);
  drain_pipe();
  if (fds[0].revents != 0) return 1;
  errno = got < 0 ? saved : EINTR;
  return got < 0 || signal_came(wake) ? -1 : 0;
}

// Those that are pending come in, and are recorded, while they are let in.
void take_pending_signals(wake_on wake) {
  sigset_t before;
  sigprocmask(SIG_SETMASK, &mask_inside_wait(wake), &before);
  sigprocmask(SIG_SETMASK, &before, nullptr);
  drain_pipe();
}
