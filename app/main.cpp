// Entry point of cardstow: wires the dialogue to the process's console.
// Command-line arguments are ignored.
#include <iostream>

#include "app/console_streams.h"
#include "app/dialogue.h"
#include "signals/ending_signals.h"
#include "terminal/terminal.h"

int main() {
  install_ending_handlers();
  open_console();
  typed_lines* const typed = open_typed_lines();
  console_output_buffer output(typed != nullptr);
  console_input_buffer input(typed);
  std::ostream out(&output);
  std::istream in(&input);
  in.tie(&out);  // each read shows what was printed before it
  console_io console{input, in, out, &output};
  const int status =
      run_dialogue(console, std::cerr, standard_output_is_terminal());
  out.flush();
  close_typed_lines(typed);
  // Interrupted: the dialogue has done what the record needs; the process
  // ends as the signal says, with nothing more said. So does one that came
  // after the last wait, once the record is stored.
  if (const int sig = check_ending_signal()) end_by_signal(sig);
  const int exit_status =
      report_console_failures(status, output.error(), std::cerr);
  close_console();
  return exit_status;
}
