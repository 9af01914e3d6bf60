// The terminal's bracketed-paste mode (POSIX): while it is on, the terminal
// sends what is pasted between ESC [ 200 ~ and ESC [ 201 ~, so that the line
// editor tells a paste from keys typed. It is on while the editor has the
// terminal and off on every way out: the end, a stop and every ending
// signal, so that the shell's later pastes come without the markers. A
// terminal without the mode ignores both sequences and sends no markers.
#ifndef CARDSTOW_TERMINAL_BRACKETED_PASTE_POSIX_H_
#define CARDSTOW_TERMINAL_BRACKETED_PASTE_POSIX_H_

#include <string_view>

// The markers of a paste, as keys (terminal/key_decoding.h gives them whole).
inline constexpr std::string_view paste_start_key = "\x1b[200~";
inline constexpr std::string_view paste_end_key = "\x1b[201~";

// Turns the mode on: writes ESC [ ? 2004 h to standard output, which must be
// the terminal.
void turn_bracketed_paste_on();

// Turns the mode off when it is on: writes ESC [ ? 2004 l to standard
// output. Async-signal-safe (one write(2) of a constant, no errno left
// changed): the terminal's restore (terminal/terminal_signals_posix.h) calls
// it when a signal stops or ends the program.
void turn_bracketed_paste_off();

// Whether the mode is on: turned on and not turned off since. Off after a
// stop: the terminal was given back meanwhile.
bool bracketed_paste_is_on();

#endif  // CARDSTOW_TERMINAL_BRACKETED_PASTE_POSIX_H_
