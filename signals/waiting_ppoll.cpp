// The wait on systems with ppoll (Linux, the BSDs): it swaps in the mask
// that lets the recorded signals in and waits, in one step, so a signal
// cannot slip in between a look at the flags and the wait.
#include <fcntl.h>
#include <limits.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "signals/recorded_signals_posix.h"

namespace {

int system_error() { return errno != 0 ? errno : EIO; }

timespec after_milliseconds(int milliseconds) {
  return {milliseconds / 1000,
          static_cast<long>(milliseconds % 1000) * 1000000};
}

// The milliseconds left of a wait of `milliseconds` that started at `start`.
int left_of(int milliseconds, const timespec& start) {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  const long long spent = (now.tv_sec - start.tv_sec) * 1000LL +
                          (now.tv_nsec - start.tv_nsec) / 1000000;
  return static_cast<int>(std::max(0LL, milliseconds - spent));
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
  timespec start{};
  clock_gettime(CLOCK_MONOTONIC, &start);
  for (;;) {
    pollfd ready{fd, events, 0};
    const timespec limit =
        after_milliseconds(milliseconds < 0 ? 0 : left_of(milliseconds, start));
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

io_result read_some(int fd, char* buffer, std::size_t size, wake_on wake) {
  for (;;) {
    if (signal_came(wake)) return {io_status::interrupted};
    const io_result ready = wait_until_ready(fd, POLLIN, -1, wake);
    if (ready.status != io_status::done) return ready;
    errno = 0;
    const ssize_t got = read(fd, buffer, size);
    if (got > 0) return {io_status::done, static_cast<std::size_t>(got)};
    if (got == 0) return {io_status::ended};
    if (errno != EINTR && errno != EAGAIN && errno != EWOULDBLOCK) {
      return {io_status::failed, 0, system_error()};
    }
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
