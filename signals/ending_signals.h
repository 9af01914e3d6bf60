// The one place for the signals (POSIX) and console events (Windows) that
// end the program. Their handlers only record that one came. The program
// notices it at its next step: every wait of the console and the record
// returns "interrupted" (signals/io_result.h). It then cleans up in ordinary
// code and ends itself with end_by_signal, so that its parent sees the signal.
#ifndef CARDSTOW_SIGNALS_ENDING_SIGNALS_H_
#define CARDSTOW_SIGNALS_ENDING_SIGNALS_H_

// Installs the handlers, once; later calls do nothing. Call first thing.
// POSIX: SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGALRM, SIGUSR1, SIGUSR2,
// SIGVTALRM, SIGPROF and SIGXCPU are recorded, each unless the program was
// started ignoring it (it then stays ignored), and are blocked from then on
// except inside a wait (signals/waiting_posix.h), so that one cannot come
// between a look at ending_signal() and a wait that would then never end.
// SIGXFSZ is set to ignored, so a write past a file-size limit fails with
// EFBIG instead of ending the process. The synchronous faults and abort
// (SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGSYS, SIGTRAP, SIGABRT) run the fault
// restore and end the process at once. Windows: the console control handler
// for Ctrl-C, Ctrl-Break, closing the console, logoff and shutdown. It
// records the event, gets the main thread out of a console or pipe read
// (CancelSynchronousIo), and waits at most 3 seconds for end_by_signal.
void install_ending_handlers();

// The ending signal that came, or 0 while none has. It stays set. On
// Windows, SIGINT for Ctrl-C, SIGBREAK for Ctrl-Break and SIGTERM for
// closing the console, logoff and shutdown.
int ending_signal();

// ending_signal(), after taking in one that came while the ending signals
// were blocked and no wait has let in yet: a system call, for the moment
// before a step that cannot be undone (putting a record in place).
int check_ending_signal();

// Ends the process by `sig`, once the program has done its cleanup. POSIX:
// sets the signal's default action (never just reads it), raises it and lets
// it in, so the parent sees the same signal. Windows: lets the console
// handler return, and the system ends the process.
[[noreturn]] void end_by_signal(int sig);

// What a synchronous fault or abort does before the process ends: put the
// terminal back. It runs inside a signal handler: only async-signal-safe
// calls. nullptr clears it.
using fault_action = void (*)();
void set_fault_restore(fault_action restore);

#endif  // CARDSTOW_SIGNALS_ENDING_SIGNALS_H_
