// Signals while the line editor has the terminal: only the fault restore
// runs in a handler; the stop is ordinary code.
#include "terminal/terminal_signals_posix.h"

#include <unistd.h>

#include "signals/ending_signals.h"
#include "signals/waiting_posix.h"
#include "terminal/bracketed_paste_posix.h"

namespace {

const termios* found_modes = nullptr;

// Puts the terminal back as found, the bracketed paste off: what a fault
// does first. Only async-signal-safe calls.
void restore_found_modes() {
  turn_bracketed_paste_off();
  if (found_modes != nullptr) tcsetattr(0, TCSANOW, found_modes);
}

}  // namespace

void take_terminal_signals(const termios& found) {
  found_modes = &found;
  set_fault_restore(restore_found_modes);
  notice_terminal_events();
}

void give_back_terminal_signals() {
  forget_terminal_events();
  set_fault_restore(nullptr);
  found_modes = nullptr;
}

void stop_at_terminal() {
  termios modes{};
  const bool known = tcgetattr(0, &modes) == 0;
  turn_bracketed_paste_off();
  if (found_modes != nullptr) tcsetattr(0, TCSADRAIN, found_modes);
  stop_process();
  if (known) tcsetattr(0, TCSADRAIN, &modes);
}
