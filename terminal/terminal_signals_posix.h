// The terminal's side of signals while the line editor, or keys echoed
// without it, have the terminal (POSIX): the terminal put back when a fault
// ends the program, the job-control and resize signals recorded for the
// editor to take, and Ctrl-Z's stop carried out in ordinary code.
#ifndef CARDSTOW_TERMINAL_TERMINAL_SIGNALS_POSIX_H_
#define CARDSTOW_TERMINAL_TERMINAL_SIGNALS_POSIX_H_

#include <termios.h>

// From now on a fault (signals/ending_signals.h) turns the bracketed paste
// off (terminal/bracketed_paste_posix.h) and sets standard input's
// terminal to `found` (kept by reference: it must outlive the call to
// give_back_terminal_signals) before the process ends, and SIGTSTP, SIGCONT
// and SIGWINCH are recorded as terminal events (signals/waiting_posix.h),
// each unless the program was started ignoring it.
void take_terminal_signals(const termios& found);

// Puts back what take_terminal_signals replaced.
void give_back_terminal_signals();

// Ctrl-Z, once the caller has moved below what it drew: turns the bracketed
// paste off, sets the terminal to `found`, stops the process as the shell
// expects, and once resumed sets the terminal's modes as they were before the
// stop. Returns at once when the program was started ignoring SIGTSTP.
void stop_at_terminal();

#endif  // CARDSTOW_TERMINAL_TERMINAL_SIGNALS_POSIX_H_
