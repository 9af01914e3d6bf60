// Bracketed paste turned on and off: DEC private mode 2004.
#include "terminal/bracketed_paste_posix.h"

#include <signal.h>
#include <unistd.h>

#include <cerrno>

namespace {

constexpr char mode_on[] = "\x1b[?2004h";
constexpr char mode_off[] = "\x1b[?2004l";

// Set before the mode is turned on, so that a stop in between still turns
// it off; cleared by a signal's restore.
volatile sig_atomic_t mode_is_on = 0;

}  // namespace

void turn_bracketed_paste_on() {
  mode_is_on = 1;
  if (write(1, mode_on, sizeof mode_on - 1) < 0) {
    // Nothing to do: the answers are read all the same, only without
    // telling a paste from keys typed.
  }
}

void turn_bracketed_paste_off() {
  if (mode_is_on == 0) return;
  mode_is_on = 0;
  const int saved_errno = errno;
  if (write(1, mode_off, sizeof mode_off - 1) < 0) {
    // As above: a terminal that cannot be written cannot be set either.
  }
  errno = saved_errno;
}

bool bracketed_paste_is_on() { return mode_is_on != 0; }
