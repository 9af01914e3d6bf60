// The console on POSIX systems: file descriptors 0 and 1.
#include <fcntl.h>
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>

#include "signals/waiting_posix.h"
#include "terminal/terminal.h"

namespace {

// Which of descriptors 0, 1 and 2 were closed when the program started.
bool closed_at_start[3] = {};

// Where standard output is written: descriptor 1, or the same terminal
// opened again for this program alone, not blocking.
int output_fd = 1;

// Whether a write to output_fd must look before it may wait for its reader.
bool output_may_block = false;

// A terminal as standard output, opened again without blocking: a write
// the terminal cannot take at once (held by Ctrl-S) fails with EAGAIN, and
// only then does the run wait, where a signal ends the wait; a key's echo
// costs no look first. The terminal's own description, which the shell
// shares, keeps its modes.
void open_output_without_blocking() {
  if (isatty(1) != 1) return;
  const char* name = ttyname(1);
  if (name == nullptr) return;
  const int fd = open(name, O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return;
  output_fd = fd;
  output_may_block = false;
}

// Holds each closed standard descriptor on /dev/null, so that no file the
// program opens (the record) becomes standard input, output or error.
void hold_closed_streams() {
  for (int fd = 0; fd <= 2; ++fd) {
    if (fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    closed_at_start[fd] = true;
    const int null = open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
    if (null >= 0 && null != fd) {
      dup2(null, fd);
      close(null);
    }
  }
}

}  // namespace

void open_console() {
  hold_closed_streams();
  signal(SIGPIPE, SIG_IGN);
  output_may_block = may_block(1);
  open_output_without_blocking();
}

io_result read_standard_input(char* buffer, std::size_t size) {
  if (closed_at_start[0]) return {io_status::failed, 0, EBADF};
  return read_some(0, buffer, size, wake_on::ending_signals);
}

// A terminal that has hung up fails every request but a read with EIO.
bool standard_input_hung_up() {
  termios modes{};
  return tcgetattr(0, &modes) != 0 && errno == EIO;
}

std::size_t standard_input_end(std::string_view text) { return text.size(); }

io_result write_standard_output(std::string_view bytes) {
  if (closed_at_start[1]) return {io_status::failed, 0, EBADF};
  return write_all(output_fd, bytes, output_may_block);
}

// A terminal's window belongs to the shell or terminal that runs the program.
void close_console() {}

bool standard_output_is_terminal() { return isatty(1) == 1; }
