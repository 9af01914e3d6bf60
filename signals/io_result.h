// How a read, a write or a wait of the console or the record ended: one
// result with its context, not an int with several meanings.
#ifndef CARDSTOW_SIGNALS_IO_RESULT_H_
#define CARDSTOW_SIGNALS_IO_RESULT_H_

#include <cstddef>

enum class io_status {
  done,         // ready; or the bytes read, or everything written
  ended,        // the end of input: nothing more to read
  failed,       // the system refused: `error` holds its errno
  interrupted,  // an ending signal came (ending_signal()), or a terminal
                // event where the wait asked for those
  timed_out,    // the time given passed first
};

struct io_result {
  io_status status = io_status::done;
  std::size_t bytes = 0;  // read, or written before the end
  int error = 0;          // io_status::failed: the errno
};

#endif  // CARDSTOW_SIGNALS_IO_RESULT_H_
