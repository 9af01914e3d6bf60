// Signals on POSIX: handlers that record which signal came and nothing else,
// the masks that keep the recorded ones out except inside a wait, and the
// ends of the process by a signal or by Ctrl-Z's stop.
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <iterator>

#include "signals/ending_signals.h"
#include "signals/recorded_signals_posix.h"

namespace {

constexpr int ending_signals[] = {SIGINT,  SIGTERM, SIGHUP,  SIGQUIT,
                                  SIGALRM, SIGUSR1, SIGUSR2, SIGVTALRM,
                                  SIGPROF, SIGXCPU};
constexpr int fault_signals[] = {SIGSEGV, SIGBUS,  SIGFPE, SIGILL,
                                 SIGSYS,  SIGTRAP, SIGABRT};
constexpr int terminal_signals[] = {SIGTSTP, SIGCONT, SIGWINCH};

bool installed = false;
volatile sig_atomic_t came_ending = 0;  // the first ending signal; 0: none
volatile sig_atomic_t came_events = 0;  // terminal_event bits not yet taken
fault_action volatile fault_restore = nullptr;

// The signals recorded, blocked outside waits, and the masks inside them.
sigset_t recorded_ending;
sigset_t recorded_terminal;
sigset_t recorded_all;  // both
sigset_t ending_wait_mask;
sigset_t terminal_wait_mask;

// What notice_terminal_events replaced, for forget_terminal_events.
struct sigaction terminal_before[std::size(terminal_signals)];
sigset_t mask_before_terminal;

sigset_t set_of(int sig) {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, sig);
  return set;
}

// The terminal event `sig` is; 0 for an ending signal.
unsigned event_of(int sig) {
  if (sig == SIGTSTP) return terminal_stop;
  if (sig == SIGCONT) return terminal_resume;
  if (sig == SIGWINCH) return terminal_resize;
  return 0;
}

void on_recorded_signal(int sig) {
  record_signal(sig);
  wake_waiting();
}

// Sets `sig`'s default action, raises it and lets it in.
void take_default_action(int sig) {
  struct sigaction action {};
  action.sa_handler = SIG_DFL;
  sigemptyset(&action.sa_mask);
  sigaction(sig, &action, nullptr);
  raise(sig);
  const sigset_t just_sig = set_of(sig);
  sigprocmask(SIG_UNBLOCK, &just_sig, nullptr);
}

// A fault cannot be waited out: the code that raised it cannot go on.
void on_fault(int sig) {
  if (const fault_action restore = fault_restore) restore();
  take_default_action(sig);
}

// Installs `handler` for `sig`, with every recorded signal blocked while it
// runs. False, changing nothing, when `sig` was ignored at the start.
bool install(int sig, void (*handler)(int), struct sigaction* before) {
  struct sigaction found {};
  if (sigaction(sig, nullptr, &found) != 0 || found.sa_handler == SIG_IGN) {
    return false;
  }
  if (before != nullptr) *before = found;
  struct sigaction action {};
  action.sa_handler = handler;
  action.sa_mask = recorded_ending;
  for (const int other : terminal_signals) sigaddset(&action.sa_mask, other);
  action.sa_flags = SA_RESTART;
  sigaction(sig, &action, nullptr);
  return true;
}

// The masks inside the two kinds of wait, from the mask now in force.
void compute_wait_masks() {
  recorded_all = recorded_ending;
  for (const int sig : terminal_signals) {
    if (sigismember(&recorded_terminal, sig) == 1)
      sigaddset(&recorded_all, sig);
  }
  sigset_t now;
  sigprocmask(SIG_BLOCK, nullptr, &now);
  ending_wait_mask = now;
  terminal_wait_mask = now;
  for (const int sig : ending_signals) {
    if (sigismember(&recorded_ending, sig) == 1) {
      sigdelset(&ending_wait_mask, sig);
      sigdelset(&terminal_wait_mask, sig);
    }
  }
  for (const int sig : terminal_signals) {
    if (sigismember(&recorded_terminal, sig) == 1) {
      sigdelset(&terminal_wait_mask, sig);
    }
  }
}

}  // namespace

void install_ending_handlers() {
  if (installed) return;
  installed = true;
  sigemptyset(&recorded_ending);
  sigemptyset(&recorded_terminal);
  for (const int sig : ending_signals) sigaddset(&recorded_ending, sig);
  for (const int sig : ending_signals) {
    if (!install(sig, on_recorded_signal, nullptr))
      sigdelset(&recorded_ending, sig);
  }
  sigprocmask(SIG_BLOCK, &recorded_ending, nullptr);
  for (const int sig : fault_signals) install(sig, on_fault, nullptr);
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  sigaction(SIGXFSZ, &ignore, nullptr);
  compute_wait_masks();
}

int ending_signal() { return came_ending; }

// One that is pending is taken as a wait that found its descriptor ready
// takes it.
int check_ending_signal() {
  if (came_ending == 0) take_pending_signals(wake_on::ending_signals);
  return came_ending;
}

void end_by_signal(int sig) {
  take_default_action(sig);
  _exit(128 + sig);  // only if the signal did not end the process
}

void set_fault_restore(fault_action restore) { fault_restore = restore; }

void record_signal(int sig) {
  if (const unsigned event = event_of(sig)) {
    came_events =
        static_cast<sig_atomic_t>(static_cast<unsigned>(came_events) | event);
  } else if (came_ending == 0) {
    came_ending = sig;
  }
}

const sigset_t& recorded_for(wake_on wake) {
  return wake == wake_on::terminal_events ? recorded_all : recorded_ending;
}

bool signal_came(wake_on wake) {
  return came_ending != 0 ||
         (wake == wake_on::terminal_events && came_events != 0);
}

const sigset_t& mask_inside_wait(wake_on wake) {
  return wake == wake_on::terminal_events ? terminal_wait_mask
                                          : ending_wait_mask;
}

void notice_terminal_events() {
  install_ending_handlers();
  sigprocmask(SIG_BLOCK, nullptr, &mask_before_terminal);
  sigemptyset(&recorded_terminal);
  for (std::size_t i = 0; i < std::size(terminal_signals); ++i) {
    const int sig = terminal_signals[i];
    if (install(sig, on_recorded_signal, &terminal_before[i])) {
      sigaddset(&recorded_terminal, sig);
    }
  }
  sigprocmask(SIG_BLOCK, &recorded_terminal, nullptr);
  came_events = 0;
  compute_wait_masks();
}

void forget_terminal_events() {
  for (std::size_t i = 0; i < std::size(terminal_signals); ++i) {
    const int sig = terminal_signals[i];
    if (sigismember(&recorded_terminal, sig) == 1) {
      sigaction(sig, &terminal_before[i], nullptr);
    }
  }
  sigemptyset(&recorded_terminal);
  sigprocmask(SIG_SETMASK, &mask_before_terminal, nullptr);
  came_events = 0;
  compute_wait_masks();
}

unsigned take_terminal_events() {
  const auto events = static_cast<unsigned>(came_events);
  came_events = 0;
  return events;
}

void stop_process() {
  if (sigismember(&recorded_terminal, SIGTSTP) != 1) return;
  take_default_action(SIGTSTP);  // stops here until SIGCONT
  const sigset_t just_stop = set_of(SIGTSTP);
  sigprocmask(SIG_BLOCK, &just_stop, nullptr);
  install(SIGTSTP, on_recorded_signal, nullptr);
}
