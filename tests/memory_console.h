// A console held in memory for the in-process tests of the dialogue: the
// answers, then the end of input or a read error, and console output kept.
#ifndef CARDSTOW_TESTS_MEMORY_CONSOLE_H_
#define CARDSTOW_TESTS_MEMORY_CONSOLE_H_

#include <sstream>
#include <string>
#include <utility>

#include "app/console_streams.h"

struct memory_console {
  console_input_buffer input;
  std::istream in{&input};
  std::ostringstream out;
  console_io io{input, in, out};

  // `answers`, then the end of input, or a read error with errno `error`.
  explicit memory_console(std::string answers, int error = 0)
      : input(std::move(answers), error) {
    in.tie(&out);
  }
};

#endif  // CARDSTOW_TESTS_MEMORY_CONSOLE_H_
