// Ending console events on Windows: the console control handler, which runs
// on a thread of its own, records the event, gets the main thread out of a
// read that waits, and gives it up to 3 seconds (closing the console allows
// about 5) to clean up and call end_by_signal; the next handler, in the end
// the system's, then ends the process.
#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <atomic>
#include <csignal>

#include "signals/ending_signals.h"
#include "signals/waiting_windows.h"

namespace {

constexpr DWORD cleanup_milliseconds = 3000;
constexpr DWORD cancel_every_milliseconds = 50;

std::atomic<bool> installed{false};
std::atomic<int> came{0};
std::atomic<bool> reading{false};  // the main thread is in a read that waits
HANDLE main_thread = nullptr;
HANDLE finished = nullptr;    // set by end_by_signal: the cleanup is done
HANDLE came_event = nullptr;  // set once an event came

int signal_of(DWORD event) {
  if (event == CTRL_C_EVENT) return SIGINT;
  if (event == CTRL_BREAK_EVENT) return SIGBREAK;
  return SIGTERM;
}

// While the main thread reads, its read is cancelled again and again: once
// is not enough, as the read may start just after a cancel.
BOOL WINAPI on_console_event(DWORD event) {
  int none = 0;
  came.compare_exchange_strong(none, signal_of(event));
  SetEvent(came_event);
  for (DWORD waited = 0; waited < cleanup_milliseconds;
       waited += cancel_every_milliseconds) {
    if (reading && main_thread != nullptr) CancelSynchronousIo(main_thread);
    if (WaitForSingleObject(finished, cancel_every_milliseconds) ==
        WAIT_OBJECT_0) {
      break;
    }
  }
  return FALSE;
}

}  // namespace

void install_ending_handlers() {
  if (installed.exchange(true)) return;
  main_thread = OpenThread(THREAD_TERMINATE, FALSE, GetCurrentThreadId());
  finished = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  came_event = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  SetConsoleCtrlHandler(on_console_event, TRUE);
}

int ending_signal() { return came; }

int check_ending_signal() { return came; }

void end_by_signal(int) {
  SetEvent(finished);
  // The handler returns and the system ends the process; should it not
  // (no event came), end it as Ctrl-C does.
  Sleep(cleanup_milliseconds);
  ExitProcess(static_cast<UINT>(STATUS_CONTROL_C_EXIT));
}

// No handler runs on a fault on Windows; the console keeps its modes.
void set_fault_restore(fault_action) {}

bool enter_waiting_read() {
  reading = true;
  if (came == 0) return true;
  reading = false;
  return false;
}

void leave_waiting_read() { reading = false; }

bool await_ending_event(unsigned milliseconds) {
  return came != 0 ||
         WaitForSingleObject(came_event, milliseconds) == WAIT_OBJECT_0;
}

HANDLE ending_event_handle() { return came_event; }
