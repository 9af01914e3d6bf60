// Lines typed at the Windows console: read as UTF-16 with ReadConsoleW, the
// console's own line editing and history included, and handed on as UTF-8.
// A Ctrl-Z typed anywhere in a line ends input there.
#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <cerrno>
#include <iterator>

#include "signals/waiting_windows.h"
#include "signals/windows_errors.h"
#include "terminal/console_text_windows.h"
#include "terminal/terminal.h"

struct typed_lines {
  HANDLE input;
  DWORD mode;          // the console's input mode before, put back at the end
  bool ended = false;  // a Ctrl-Z has ended input
};

namespace {

// Whole lines, edited and echoed by the console; Ctrl-C interrupts.
constexpr DWORD line_mode =
    ENABLE_LINE_INPUT | ENABLE_ECHO_INPUT | ENABLE_PROCESSED_INPUT;

// Appends to `wide` what is typed up to and including the next line feed,
// however many reads a long line takes. done; failed with the errno of a
// read error; interrupted by a console event (Ctrl-C ends the read with
// nothing, before the event's thread has recorded the event).
io_result read_console_line(HANDLE input, std::wstring& wide) {
  wchar_t chunk[4096];
  while (wide.empty() || wide.back() != L'\n') {
    DWORD got = 0;
    if (!enter_waiting_read()) return {io_status::interrupted};
    const BOOL read = ReadConsoleW(
        input, chunk, static_cast<DWORD>(std::size(chunk)), &got, nullptr);
    const DWORD error = read ? 0 : GetLastError();
    leave_waiting_read();
    if (got == 0 && (read || error == ERROR_OPERATION_ABORTED) &&
        await_ending_event(1000)) {
      return {io_status::interrupted};
    }
    if (!read)
      return {io_status::failed, 0, errno_of_windows_error(error, EIO)};
    wide.append(chunk, got);
  }
  return {};
}

}  // namespace

// Standard input is a console: its lines come as UTF-16 whatever the code
// page, where reading its bytes would give them in the console's code page.
typed_lines* open_typed_lines() {
  const HANDLE input = GetStdHandle(STD_INPUT_HANDLE);
  DWORD mode = 0;
  if (!GetConsoleMode(input, &mode)) return nullptr;
  SetConsoleMode(input, mode | line_mode);
  return new typed_lines{input, mode};
}

io_result read_typed_line(typed_lines& typed, std::string_view,
                          std::string_view prompt, const typed_answer&,
                          std::string& line) {
  // The prompt goes where console output goes. One that cannot be written is
  // lost as any other output would be; the next write of console output
  // fails too and reports it.
  write_standard_output(prompt);
  if (typed.ended) return {io_status::ended};
  std::wstring wide;
  const io_result got = read_console_line(typed.input, wide);
  if (got.status != io_status::done) return got;
  const std::size_t start = line.size();
  typed.ended = !typed_line_of(wide, line);
  return {line.size() > start ? io_status::done : io_status::ended};
}

void close_typed_lines(typed_lines* typed) {
  if (typed == nullptr) return;
  SetConsoleMode(typed->input, typed->mode);
  delete typed;
}
