// Reading a pipe on a thread of its own (Windows), so that the main thread
// waits for the read or for a console event, whichever comes first.
#include "signals/waiting_windows.h"

#include <cerrno>
#include <cstring>

#include "signals/ending_signals.h"
#include "signals/windows_errors.h"

namespace {

constexpr DWORD block_size = 64 * 1024;

// The one pipe read under way, by the reading thread.
struct pipe_read {
  HANDLE thread = nullptr;
  HANDLE wanted = nullptr;  // set by the main thread: read once more
  HANDLE done = nullptr;    // set by the reading thread: the read ended
  HANDLE input = nullptr;
  DWORD size = 0;  // what the main thread asked for
  bool under_way = false;
  BOOL ok = FALSE;
  DWORD got = 0;
  DWORD error = 0;
  char block[block_size];
};
pipe_read reading;

DWORD WINAPI read_pipe(void*) {
  for (;;) {
    WaitForSingleObject(reading.wanted, INFINITE);
    reading.got = 0;
    reading.ok = ReadFile(reading.input, reading.block, reading.size,
                          &reading.got, nullptr);
    reading.error = reading.ok ? 0 : GetLastError();
    SetEvent(reading.done);
  }
}

io_result result_of(BOOL ok, DWORD got, DWORD error) {
  if (ok && got > 0) return {io_status::done, got};
  if (ok || error == ERROR_BROKEN_PIPE || error == ERROR_HANDLE_EOF) {
    return {io_status::ended};
  }
  return {io_status::failed, 0, errno_of_windows_error(error, 0)};
}

}  // namespace

io_result read_waiting(HANDLE input, char* buffer, std::size_t size) {
  const DWORD most = size < block_size ? static_cast<DWORD>(size) : block_size;
  if (GetFileType(input) != FILE_TYPE_PIPE) {
    DWORD got = 0;
    const BOOL ok = ReadFile(input, buffer, most, &got, nullptr);
    return result_of(ok, got, ok ? 0 : GetLastError());
  }
  if (ending_signal() != 0) return {io_status::interrupted};
  if (reading.thread == nullptr) {
    reading.wanted = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    reading.done = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    reading.thread = CreateThread(nullptr, 0, read_pipe, nullptr, 0, nullptr);
  }
  if (!reading.under_way) {
    reading.input = input;
    reading.size = most;
    reading.under_way = true;
    SetEvent(reading.wanted);
  }
  const HANDLE either[] = {reading.done, ending_event_handle()};
  if (WaitForMultipleObjects(2, either, FALSE, INFINITE) != WAIT_OBJECT_0) {
    return {io_status::interrupted};
  }
  reading.under_way = false;
  const DWORD got = reading.got < most ? reading.got : most;
  std::memcpy(buffer, reading.block, got);
  return result_of(reading.ok, got, reading.error);
}
