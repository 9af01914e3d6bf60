// The benchmark's pastes at a terminal: cardstow started on a
// pseudo-terminal, its line editor given a paste at a number prompt, timed
// and counted until it has drawn it.
#ifndef CARDSTOW_BENCH_TERMINAL_PASTE_H_
#define CARDSTOW_BENCH_TERMINAL_PASTE_H_

#include <cstddef>
#include <string>

// What one paste cost.
struct paste_run {
  double seconds = 0;     // from the paste's first byte to its drawing
  std::size_t bytes = 0;  // what the program wrote to the terminal then
  bool ok = false;        // false: it did not start, or took too long
};

// Starts `cardstow` in `dir` on a new pseudo-terminal 80 columns wide
// (TERM=xterm, UTF-8), answers the file name and the character name, then
// pastes `characters` characters of numbers and spaces at the Level prompt,
// as a terminal passes on a paste, and then a character the editor refuses
// with its bell: the paste is drawn once the bell comes. Ends the program
// (SIGKILL) before it returns.
paste_run time_paste(const std::string& cardstow, const std::string& dir,
                     std::size_t characters);

#endif  // CARDSTOW_BENCH_TERMINAL_PASTE_H_
