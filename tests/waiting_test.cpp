// The one wait of the program and the signals it lets in, run in a child
// process per case (a recorded signal stays recorded for the process): built
// once with the program's wait and once with the self-pipe wait that
// systems without ppoll use.
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "signals/ending_signals.h"
#include "signals/waiting_posix.h"

namespace {

enum class scene {
  signal_before_wait,      // SIGTERM raised, then a wait on an empty pipe
  signal_during_wait,      // SIGTERM sent by the parent while it waits
  signal_with_input,       // SIGTERM pending while input is ready
  input_ready,             // input ready, no signal
  resize_in_ending_wait,   // SIGWINCH, a wait for ending signals only
  resize_in_editor_wait,   // SIGWINCH, a wait for terminal events too
  write_after_the_signal,  // after SIGTERM: a write that can go, goes
  ignored_at_start,        // SIGTERM ignored at the start, raised
};

const char* name_of(io_status status) {
  switch (status) {
    case io_status::done:
      return "done";
    case io_status::ended:
      return "ended";
    case io_status::failed:
      return "failed";
    case io_status::interrupted:
      return "interrupted";
    case io_status::timed_out:
      return "timed out";
  }
  return "?";
}

// What the child does in `what`, described for the parent.
std::string play(scene what) {
  if (what == scene::ignored_at_start) signal(SIGTERM, SIG_IGN);
  install_ending_handlers();
  int ends[2];
  if (pipe(ends) != 0) return "no pipe";
  std::ostringstream said;
  char byte = 0;
  switch (what) {
    case scene::signal_before_wait:
    case scene::ignored_at_start:
      raise(SIGTERM);
      said << name_of(
          wait_until_ready(ends[0], POLLIN, 100, wake_on::ending_signals)
              .status);
      break;
    case scene::signal_during_wait:
      said << name_of(
          wait_until_ready(ends[0], POLLIN, 10000, wake_on::ending_signals)
              .status);
      break;
    case scene::signal_with_input:
    case scene::input_ready:
      if (write(ends[1], "x", 1) != 1) return "no write";
      if (what == scene::signal_with_input) raise(SIGTERM);
      said << name_of(
          read_some(ends[0], &byte, 1, wake_on::ending_signals).status);
      break;
    case scene::resize_in_ending_wait:
    case scene::resize_in_editor_wait:
      notice_terminal_events();
      raise(SIGWINCH);
      said << name_of(wait_until_ready(ends[0], POLLIN, 100,
                                       what == scene::resize_in_editor_wait
                                           ? wake_on::terminal_events
                                           : wake_on::ending_signals)
                          .status)
           << ", events " << take_terminal_events();
      break;
    case scene::write_after_the_signal:
      raise(SIGTERM);
      said << name_of(
                  read_some(ends[0], &byte, 1, wake_on::ending_signals).status)
           << ", " << name_of(write_all(ends[1], "x", true).status);
      break;
  }
  said << ", signal " << ending_signal();
  return said.str();
}

// Whether process `pid` is in a poll.
bool polling(pid_t pid) {
  std::ifstream call("/proc/" + std::to_string(pid) + "/syscall");
  long number = -1;
  call >> number;
  return number == SYS_ppoll
#ifdef SYS_poll
         || number == SYS_poll
#endif
      ;
}

// Plays `what` in a child and returns what it said.
std::string played(scene what) {
  int report[2];
  if (pipe(report) != 0) return "no pipe";
  const pid_t child = fork();
  if (child == 0) {
    close(report[0]);
    const std::string said = play(what);
    _exit(write(report[1], said.data(), said.size()) < 0 ? 1 : 0);
  }
  close(report[1]);
  if (what == scene::signal_during_wait) {
    while (!polling(child)) std::this_thread::yield();
    kill(child, SIGTERM);
  }
  std::string said;
  char block[256];
  for (ssize_t got; (got = read(report[0], block, sizeof block)) > 0;) {
    said.append(block, static_cast<std::size_t>(got));
  }
  close(report[0]);
  waitpid(child, nullptr, 0);
  return said;
}

TEST(Waiting, SignalsEndTheWaitsTheyAreFor) {
  const std::string term = std::to_string(SIGTERM);
  const struct {
    scene what;
    std::string said;
  } cases[] = {
      {scene::signal_before_wait, "interrupted, signal " + term},
      {scene::signal_during_wait, "interrupted, signal " + term},
      {scene::signal_with_input, "interrupted, signal " + term},
      {scene::input_ready, "done, signal 0"},
      {scene::resize_in_ending_wait, "timed out, events 0, signal 0"},
      {scene::resize_in_editor_wait, "interrupted, events 4, signal 0"},
      {scene::write_after_the_signal, "interrupted, done, signal " + term},
      {scene::ignored_at_start, "timed out, signal 0"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(played(c.what), c.said) << "scene " << static_cast<int>(c.what);
  }
}

}  // namespace
