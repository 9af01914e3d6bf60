// Where the program waits on Windows, so that a console event gets it out:
// a pipe is read by a thread of its own while the main thread waits for it
// or for the event (a pipe's read cannot always be cancelled: under Wine,
// CancelSynchronousIo leaves it waiting); a console read is cancelled by the
// event's thread, or returns by itself on Ctrl-C.
#ifndef CARDSTOW_SIGNALS_WAITING_WINDOWS_H_
#define CARDSTOW_SIGNALS_WAITING_WINDOWS_H_

#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <cstddef>

#include "signals/io_result.h"

// Reads up to `size` bytes of `input`, waiting for at least one. done with
// the bytes read; ended at the end of input (a pipe whose writer has gone
// too); failed with the errno; interrupted when an ending event came first,
// nothing read then (a pipe's read goes on, and a later call takes what it
// gives).
io_result read_waiting(HANDLE input, char* buffer, std::size_t size);

// Marks the main thread as in a console read, which the event's thread then
// cancels; false, and nothing marked, when an ending event has come already
// (ending_signal()): then no read starts.
bool enter_waiting_read();

// Ends the mark, whatever the read gave.
void leave_waiting_read();

// Waits up to `milliseconds` for an ending event; true once one has come.
// For a console read that returned nothing: Ctrl-C ends the read before the
// event's thread has recorded the event.
bool await_ending_event(unsigned milliseconds);

// The event object set once an ending event has come, for a wait on it.
HANDLE ending_event_handle();

#endif  // CARDSTOW_SIGNALS_WAITING_WINDOWS_H_
