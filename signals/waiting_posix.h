// Where the program waits, on POSIX: for a descriptor to be ready, with the
// recorded signals let in only inside the wait, and the one loop over read
// and write and their EINTR. Also the signals of job control and resizing
// (TSTP, CONT, WINCH), recorded the same way while the line editor has the
// terminal.
#ifndef CARDSTOW_SIGNALS_WAITING_POSIX_H_
#define CARDSTOW_SIGNALS_WAITING_POSIX_H_

#include <cstddef>
#include <string_view>

#include "signals/io_result.h"

// What ends a wait besides the descriptor's readiness.
enum class wake_on {
  ending_signals,   // an ending signal (signals/ending_signals.h)
  terminal_events,  // that, or a terminal event (take_terminal_events)
};

// Waits until `fd` is ready for `events` (poll's POLLIN or POLLOUT), at
// most `milliseconds` (-1: no limit). done when ready (a hang-up or an
// error on `fd` counts as ready: the read or write that follows tells);
// interrupted when a signal of `wake` came, before or during the wait;
// timed_out; failed with the errno of the wait itself. Once an ending signal
// has come, it only looks: ready now, or interrupted.
io_result wait_until_ready(int fd, short events, int milliseconds,
                           wake_on wake);

// Reads up to `size` (> 0) bytes of `fd` into `buffer`, once `fd` is
// ready, also when it does not block (EAGAIN waits). done with bytes > 0;
// ended at the end of input; failed with the errno; interrupted when a
// signal of `wake` came first (nothing read then).
io_result read_some(int fd, char* buffer, std::size_t size, wake_on wake);

// Writes all of `bytes` to `fd`. With `may_block` (a pipe, FIFO, socket or
// terminal, which a reader that does not read can hold) each piece of at
// most PIPE_BUF bytes waits until `fd` takes it, and an ending signal ends
// the wait: interrupted, with the bytes written so far; once one has come,
// bytes still go out while `fd` takes them at once. Without, a plain loop (a
// file or device on which a write never waits on a reader). failed with
// the errno, also when the system took nothing. A descriptor that does not
// block needs no `may_block`: a write it cannot take at once fails with
// EAGAIN, and only then does the loop wait.
io_result write_all(int fd, std::string_view bytes, bool may_block);

// Whether a write to `fd` may wait for a reader: a pipe, FIFO, socket or
// terminal.
bool may_block(int fd);

// The terminal events, as take_terminal_events gives them.
enum terminal_event : unsigned {
  terminal_stop = 1,    // Ctrl-Z (SIGTSTP)
  terminal_resume = 2,  // resumed after a stop (SIGCONT)
  terminal_resize = 4,  // the window changed size (SIGWINCH)
};

// Records SIGTSTP, SIGCONT and SIGWINCH from now on, each unless the
// program was started ignoring it, and blocks them except inside waits that
// wake on terminal events. Their handlers, as every recording one, only
// note that the signal came.
void notice_terminal_events();

// Puts back the actions and the blocking that notice_terminal_events
// replaced; events not taken are dropped.
void forget_terminal_events();

// The events that came since the last call (terminal_event bits), cleared.
unsigned take_terminal_events();

// Stops the process as Ctrl-Z's default action would, once the caller has
// put the terminal back; returns when the process is resumed. Does nothing
// when SIGTSTP is not recorded (the program was started ignoring it).
void stop_process();

#endif  // CARDSTOW_SIGNALS_WAITING_POSIX_H_
