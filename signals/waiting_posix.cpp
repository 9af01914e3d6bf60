// The loops over read and write on POSIX, each waiting in the one wait
// (wait_ppoll.cpp or wait_self_pipe.cpp) before it may block, and never
// retrying EINTR without a look at the signals that came.
#include <limits.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "signals/recorded_signals_posix.h"

namespace {

int system_error() { return errno != 0 ? errno : EIO; }

}  // namespace

timespec monotonic_now() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return now;
}

int milliseconds_left(int milliseconds, const timespec& start) {
  const timespec now = monotonic_now();
  const long long spent = (now.tv_sec - start.tv_sec) * 1000LL +
                          (now.tv_nsec - start.tv_nsec) / 1000000;
  return static_cast<int>(std::max(0LL, milliseconds - spent));
}

io_result wait_until_ready(int fd, short events, int milliseconds,
                           wake_on wake) {
  const bool came = signal_came(wake);
  // A look first, which lets no signal in: a descriptor ready at once
  // needs no wait.
  pollfd now{fd, events, 0};
  // Input that may stay ready for ever (a pipe, a file) would never let a
  // signal in: keys at a terminal let the wait sleep between them, a look
  // waits for nothing, and a writer reads its input in between.
  const bool takes_pending = !came && wake == wake_on::ending_signals &&
                             milliseconds != 0 && events == POLLIN;
  if (poll(&now, 1, 0) > 0) {
    if (takes_pending) take_pending_signals(wake);
    return came || !signal_came(wake) ? io_result{}
                                      : io_result{io_status::interrupted};
  }
  // After an ending signal, only that look: nothing may wait any more.
  if (came) return {io_status::interrupted};
  if (milliseconds == 0) return {io_status::timed_out};
  const timespec start = monotonic_now();
  for (;;) {
    const int left =
        milliseconds < 0 ? -1 : milliseconds_left(milliseconds, start);
    errno = 0;
    const int got = wait_with_signals_in(fd, events, left, wake);
    // Ready at once, the wait let in none that came meanwhile.
    if (got > 0 && takes_pending) take_pending_signals(wake);
    if (got > 0 && !signal_came(wake)) return {};
    if (signal_came(wake)) return {io_status::interrupted};
    if (got < 0 && errno != EINTR)
      return {io_status::failed, 0, system_error()};
    if (milliseconds >= 0 && milliseconds_left(milliseconds, start) == 0) {
      return {io_status::timed_out};
    }
  }
}

io_result read_some(int fd, char* buffer, std::size_t size, wake_on wake) {
  for (;;) {
    if (signal_came(wake)) return {io_status::interrupted};
    const io_result ready = wait_until_ready(fd, POLLIN, -1, wake);
    if (ready.status != io_status::done) return ready;
    errno = 0;
    const ssize_t got = read(fd, buffer, size);
    if (got > 0) return {io_status::done, static_cast<std::size_t>(got)};
    const int error = got < 0 ? system_error() : 0;
    if (error == EINTR || error == EAGAIN || error == EWOULDBLOCK) continue;
    // A closed terminal sends its hang-up as it ends the input: the signal
    // is what ended the answers, not their end or a read error.
    take_pending_signals(wake);
    if (signal_came(wake)) return {io_status::interrupted};
    return {got == 0 ? io_status::ended : io_status::failed, 0, error};
  }
}

io_result write_all(int fd, std::string_view bytes, bool may_block) {
  io_result result;
  while (result.bytes < bytes.size()) {
    std::string_view rest = bytes.substr(result.bytes);
    if (may_block) {
      const io_result ready =
          wait_until_ready(fd, POLLOUT, -1, wake_on::ending_signals);
      if (ready.status != io_status::done) {
        return {ready.status, result.bytes, ready.error};
      }
      // Within what the reader's side has room for, the write cannot wait.
      rest = rest.substr(0, std::min<std::size_t>(rest.size(), PIPE_BUF));
    }
    errno = 0;
    const ssize_t put = write(fd, rest.data(), rest.size());
    if (put > 0) {
      result.bytes += static_cast<std::size_t>(put);
      continue;
    }
    const int error = put == 0 ? EIO : system_error();
    if (error == EAGAIN || error == EWOULDBLOCK) {
      may_block = true;  // a descriptor that does not block: wait for it
    } else if (error != EINTR) {
      return {io_status::failed, result.bytes, error};
    } else if (signal_came(wake_on::ending_signals)) {
      return {io_status::interrupted, result.bytes};
    }
  }
  return result;
}

bool may_block(int fd) {
  struct stat st {};
  if (fstat(fd, &st) != 0) return false;
  return S_ISFIFO(st.st_mode) || S_ISSOCK(st.st_mode) || isatty(fd) == 1;
}
