// What a read that may wait (for a person at the console, or a pipe) does
// on Windows so that a console event gets it out: the event's thread
// cancels it (CancelSynchronousIo) while it is marked.
#ifndef CARDSTOW_SIGNALS_CONSOLE_EVENTS_WINDOWS_H_
#define CARDSTOW_SIGNALS_CONSOLE_EVENTS_WINDOWS_H_

// Marks the main thread as in such a read; false, and nothing marked, when
// an ending event has come already (ending_signal()): then no read starts.
bool enter_waiting_read();

// Ends the mark, whatever the read gave.
void leave_waiting_read();

// Waits up to `milliseconds` for an ending event; true once one has come.
// For a console read that returned nothing: Ctrl-C ends the read before the
// event's thread has recorded the event.
bool await_ending_event(unsigned milliseconds);

#endif  // CARDSTOW_SIGNALS_CONSOLE_EVENTS_WINDOWS_H_
