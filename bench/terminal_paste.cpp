// Pastes at a pseudo-terminal, written and read back as a terminal does.
#include "bench/terminal_paste.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string_view>

namespace {

// How long a prompt, or a paste's drawing, may take.
constexpr int patience_ms = 60000;

double now_seconds() {
  timespec t{};
  clock_gettime(CLOCK_MONOTONIC, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

pid_t start(const std::string& cardstow, const std::string& dir, int& master) {
  winsize size{};
  size.ws_row = 30;
  size.ws_col = 80;
  const pid_t pid = forkpty(&master, nullptr, nullptr, &size);
  if (pid != 0) return pid;
  setenv("TERM", "xterm", 1);
  setenv("LC_ALL", "C.UTF-8", 1);
  if (chdir(dir.c_str()) == 0) {
    execl(cardstow.c_str(), cardstow.c_str(), static_cast<char*>(nullptr));
  }
  _exit(127);
}

// Writes `keys` while reading what the program writes back, until `until`
// shows in what it wrote after the first key; false when it does not within
// the patience. `written` gets what was read.
bool type_and_read(int master, std::string_view keys, std::string_view until,
                   std::string& written) {
  const double deadline = now_seconds() + patience_ms / 1000.0;
  while (written.find(until) == std::string::npos) {
    pollfd fd{master, static_cast<short>(POLLIN | (keys.empty() ? 0 : POLLOUT)),
              0};
    if (now_seconds() > deadline) return false;
    if (poll(&fd, 1, 1000) < 0 && errno != EINTR) return false;
    if ((fd.revents & POLLOUT) != 0) {
      const ssize_t put = write(master, keys.data(), keys.size());
      if (put > 0) keys.remove_prefix(static_cast<std::size_t>(put));
    }
    if ((fd.revents & (POLLIN | POLLHUP)) != 0) {
      char buffer[65536];
      const ssize_t got = read(master, buffer, sizeof buffer);
      if (got <= 0) return false;
      written.append(buffer, static_cast<std::size_t>(got));
    }
  }
  return true;
}

// `characters` characters of numbers and spaces.
std::string paste_of(std::size_t characters) {
  constexpr std::string_view numbers = "12 6 7 5 4 8 9 3 ";
  std::string paste;
  while (paste.size() < characters) paste += numbers;
  paste.resize(characters);
  return paste;
}

}  // namespace

paste_run time_paste(const std::string& cardstow, const std::string& dir,
                     std::size_t characters) {
  paste_run run;
  int master = -1;
  const pid_t pid = start(cardstow, dir, master);
  if (pid < 0) return run;
  fcntl(master, F_SETFL, fcntl(master, F_GETFL) | O_NONBLOCK);
  std::string written;
  const bool ready = type_and_read(master, "", ".TXT: ", written) &&
                     type_and_read(master, "paste.TXT\r", "Name: ", written) &&
                     type_and_read(master, "Mara\r", "Level: ", written);
  if (ready) {
    // U+0085 is no character a line takes: its bell comes once all before
    // it is drawn.
    const std::string keys = paste_of(characters) + "\u0085";
    written.clear();
    const double started = now_seconds();
    run.ok = type_and_read(master, keys, "\a", written);
    run.seconds = now_seconds() - started;
    run.bytes = written.find('\a');
  }
  kill(pid, SIGKILL);
  waitpid(pid, nullptr, 0);
  close(master);
  return run;
}
