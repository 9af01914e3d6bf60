// Whole-process benchmark: runs cardstow and the plain C baseline on three
// generated sessions and prints the median wall time and peak memory of each.
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/time.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "bench/terminal_paste.h"

#ifndef CARDSTOW_PATH
// A build can set the path; runnable_path checks it is executable and makes it absolute against
// the directory the benchmark starts in.
#define CARDSTOW_PATH "cardstow"
#endif
#ifndef BASELINE_PATH
#define BASELINE_PATH "cardstow_baseline"
#endif

namespace {

namespace fs = std::filesystem;

// The first answer of every generated input, so each program writes its record under this name
// inside the temporary directory; checked_run renames it after each checked run.
constexpr const char* record_name = "sheet.TXT";
// The perk count of session (b): write_input gives it as the perk-count answer and
// write_many_perks writes this many perk lines.
constexpr int many_perks = 200000;
// 200 MiB, the length of session (c)'s name line, not counting its line end.
constexpr std::size_t long_line_bytes = std::size_t{200} * 1024 * 1024;
// The typical session's target depends on the build measured: loading the
// C++ runtime as a shared library costs about a millisecond at each start.
constexpr double typical_target_shared = 2.0;
// Compared with ratio(), the median of cardstow's wall times over the median of the baseline's,
// for session (a) when ldd shows no C++ runtime.
constexpr double typical_target_self_contained = 1.30;
// The same ratio bound for session (b).
constexpr double perks_target = 1.10;
// 6 MiB in KiB, the unit of ru_maxrss on Linux, compared with cardstow's highest peak over all
// three sessions.
constexpr long rss_target_kib = 6 * 1024;
// Pastes at a number prompt: the long one may write this many bytes at most
// and take at most this many times as long as the short one.
constexpr std::size_t short_paste = 2000;
// Character counts handed to time_paste; the two runs of time_pastes use short_paste and then
// this.
constexpr std::size_t long_paste = 20000;
constexpr std::size_t long_paste_bytes_target = 60000;
constexpr double paste_time_ratio_target = 20;

// Defaults that parse_options overrides; the run counts are repeats of each session in
// time_session, and of each paste size in time_pastes.
struct options {
  std::string cardstow = CARDSTOW_PATH;
  std::string baseline = BASELINE_PATH;
  int runs_typical = 21;
  int runs_perks = 7;
  int runs_long = 7;
  int runs_paste = 5;
  bool keep = false;
};

// One generated input and what was measured on it.
struct session {
  // check_session takes its middle character to name the output files, so "(a)" gives "cardstow-a"
  // and "baseline-a".
  std::string key;    // "(a)", "(b)", "(c)"
  std::string title;  // what the session is
  std::string input;  // path of its input file
  int runs = 0;
  // Set by check_session; main exits with 1 when any session has it false.
  bool identical = false;
  std::vector<double> cardstow_seconds;  // wall time of each run
  std::vector<double> baseline_seconds;
  std::vector<double> cardstow_cpu;  // user and system time of each run
  std::vector<double> baseline_cpu;
  // The highest ru_maxrss over the timed runs only, in KiB.
  long cardstow_peak_kib = 0;
  long baseline_peak_kib = 0;
};

// ok only when the child exited normally with status 0; a child that could not set up or exec
// exits nonzero and so counts as failed.
struct run_result {
  double seconds = 0;
  double cpu_seconds = 0;
  long peak_kib = 0;
  bool ok = false;
};

// The temporary directory to remove when the benchmark stops; empty while
// there is none or it is to be kept.
std::string temp_dir_to_remove;

// Clears the path after removing it, so a later call from fail or main does nothing; removal
// errors are ignored.
void remove_temp_dir() {
  if (temp_dir_to_remove.empty()) return;
  std::error_code ignored;
  fs::remove_all(temp_dir_to_remove, ignored);
  temp_dir_to_remove.clear();
}

// Every error ends the benchmark through here with status 1, after removing the temporary
// directory unless --keep was given.
[[noreturn]] void fail(const std::string& message) {
  std::fprintf(stderr, "cardstow_bench: %s\n", message.c_str());
  remove_temp_dir();
  std::exit(1);
}

void print_usage() {
  std::puts(
      "usage: cardstow_bench [--cardstow PATH] [--baseline PATH] [--runs N]\n"
      "                      [--runs-a N] [--runs-b N] [--runs-c N]\n"
      "                      [--runs-paste N] [--keep]\n"
      "  --runs N    repeat every session N times (default 21, 7, 7, 5)\n"
      "  --runs-a N  repeats of (a), the typical session\n"
      "  --runs-b N  repeats of (b), the session with 200,000 perks\n"
      "  --runs-c N  repeats of (c), the 200 MiB name line\n"
      "  --runs-paste N  repeats of each paste at a terminal\n"
      "  --keep      keep the temporary directory with inputs and outputs\n"
      "Exits with 1 when a run fails or the two programs' outputs differ;\n"
      "a missed target is reported, not an error.");
}

// The whole argument must be a decimal number from 1 to 10000: "" and "7x" are refused because end
// stops at the text's start or before its end.
int parse_runs(const char* text) {
  char* end = nullptr;
  const long value = std::strtol(text, &end, 10);
  if (end == text || *end != '\0' || value < 1 || value > 10000) {
    fail(std::string("not a run count from 1 to 10000: ") + text);
  }
  return static_cast<int>(value);
}

// --keep takes no value and is tested first; any other argument that comes last has no value and
// ends with usage and status 2, as does an unknown one.
options parse_options(int argc, char** argv) {
  options opts;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    const bool has_value = i + 1 < argc;
    if (arg == "--keep") {
      opts.keep = true;
    } else if (arg == "-h" || arg == "--help") {
      print_usage();
      std::exit(0);
    } else if (!has_value) {
      print_usage();
      std::exit(2);
    } else if (arg == "--cardstow") {
      opts.cardstow = argv[++i];
    } else if (arg == "--baseline") {
      opts.baseline = argv[++i];
    } else if (arg == "--runs") {
      // A chained assignment: --runs sets all four counts, and a later --runs-a and the like still
      // override one of them.
      opts.runs_typical = opts.runs_perks = opts.runs_long = opts.runs_paste =
          parse_runs(argv[++i]);
    } else if (arg == "--runs-a") {
      opts.runs_typical = parse_runs(argv[++i]);
    } else if (arg == "--runs-b") {
      opts.runs_perks = parse_runs(argv[++i]);
    } else if (arg == "--runs-c") {
      opts.runs_long = parse_runs(argv[++i]);
    } else if (arg == "--runs-paste") {
      opts.runs_paste = parse_runs(argv[++i]);
    } else {
      print_usage();
      std::exit(2);
    }
  }
  return opts;
}

// ---- inputs

void write_or_fail(std::FILE* file, std::string_view bytes) {
  // A short write counts as a failure; there are no partial retries.
  if (std::fwrite(bytes.data(), 1, bytes.size(), file) != bytes.size()) {
    fail("cannot write an input file");
  }
}

// The answers after the character name, up to and including the perk count.
std::string answers_after_name(int perk_count) {
  // Eight numbers, level and then the seven attributes in the order ask_questionnaire asks them,
  // then the two traits and three tags, then the perk count.
  return "12\n6\n7\n5\n4\n8\n9\n3\n"
         "Fast Shot\nSmall Frame\nGuns\nLockpick\nSpeech\n" +
         std::to_string(perk_count) + "\n";
}

void write_typical_perks(std::FILE* file) {
  write_or_fail(file, "Toughness\nLead Belly\nAwareness\n");
}

// Perk lines are each name of the list in turn with a running number: i = 8 gives "Toughness 9".
void write_many_perks(std::FILE* file) {
  static constexpr std::string_view names[] = {
      "Toughness",   "Lead Belly",   "Awareness",     "Strong Back",
      "Quick Hands", "Night Person", "Swift Learner", "Educated"};
  std::string block;
  for (int i = 0; i < many_perks; ++i) {
    block.append(names[i % 8]).append(" ").append(std::to_string(i + 1));
    block += '\n';
    // Writes in blocks of just over 60000 bytes rather than building the whole list in memory; the
    // remainder is written after the loop.
    if (block.size() > 60000) {
      write_or_fail(file, block);
      block.clear();
    }
  }
  write_or_fail(file, block);
}

// A name line of long_line_bytes bytes, written in pieces.
void write_long_name(std::FILE* file) {
  // The 27-byte phrase is repeated until the piece holds at least 1 MiB.
  constexpr std::string_view words = "Mara Voss of the Long Road ";
  std::string piece;
  while (piece.size() < 1024 * 1024) piece.append(words);
  // Each write takes the smaller of what is left and the piece, so exactly long_line_bytes bytes
  // are written; the last piece may end mid-word.
  for (std::size_t left = long_line_bytes; left > 0;) {
    const std::size_t n = std::min(left, piece.size());
    write_or_fail(file, std::string_view(piece).substr(0, n));
    left -= n;
  }
  write_or_fail(file, "\n");
}

enum class input_kind { typical, perk_list, long_name };

// Layout of each input: the record file name, the character name, the numbers, traits and tags,
// the perk count, then the perks; (a) and (c) give three perks.
void write_input(const std::string& path, input_kind kind) {
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) fail("cannot create " + path);
  write_or_fail(file, std::string(record_name) + "\n");
  if (kind == input_kind::long_name) {
    write_long_name(file);
  } else {
    write_or_fail(file, "Mara Voss\n");
  }
  const int perks = kind == input_kind::perk_list ? many_perks : 3;
  write_or_fail(file, answers_after_name(perks));
  if (kind == input_kind::perk_list) {
    write_many_perks(file);
  } else {
    write_typical_perks(file);
  }
  // fclose is checked too, since a buffered write can fail only when the file is closed.
  if (std::fclose(file) != 0) fail("cannot write " + path);
}

// ---- running a program

[[noreturn]] void exec_child(const char* binary, const char* dir,
                             const char* input, const char* output) {
  // Runs in the forked child, where _exit rather than fail is used so that the child neither
  // removes the parent's temporary directory nor flushes stdio buffers copied from it.
  if (chdir(dir) != 0) _exit(126);
  const int in = open(input, O_RDONLY);
  const int out = open(output, O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (in < 0 || out < 0 || dup2(in, 0) < 0 || dup2(out, 1) < 0) _exit(126);
  close(in);
  close(out);
  // argv[0] is the path itself and no arguments follow.
  execl(binary, binary, static_cast<char*>(nullptr));
  _exit(127);
}

double seconds_of(const timeval& t) {
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6;
}

// The nanosecond difference may be negative; added to the whole seconds the total is still right.
double seconds_between(const timespec& start, const timespec& end) {
  return static_cast<double>(end.tv_sec - start.tv_sec) +
         static_cast<double>(end.tv_nsec - start.tv_nsec) / 1e9;
}

// Runs `binary` in `dir` with stdin from `input` and stdout to `output`.
run_result run_once(const std::string& binary, const std::string& dir,
                    const std::string& input, const std::string& output) {
  // The clock is read before fork and after wait4, so the time covers fork, exec, process start-up
  // and exit.
  timespec start{};
  timespec end{};
  clock_gettime(CLOCK_MONOTONIC, &start);
  const pid_t pid = fork();
  if (pid < 0) fail("fork failed");
  if (pid == 0) {
    exec_child(binary.c_str(), dir.c_str(), input.c_str(), output.c_str());
  }
  int status = 0;
  rusage usage{};
  // wait4 reports the resource use of this child alone, which gives its CPU time and peak resident
  // size.
  if (wait4(pid, &status, 0, &usage) != pid) fail("wait4 failed");
  clock_gettime(CLOCK_MONOTONIC, &end);
  run_result result;
  result.seconds = seconds_between(start, end);
  result.cpu_seconds = seconds_of(usage.ru_utime) + seconds_of(usage.ru_stime);
  result.peak_kib = usage.ru_maxrss;
  result.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
  return result;
}

// ---- checking that both programs did the same

bool same_files(const std::string& a, const std::string& b) {
  // Compares in 64 KiB chunks; differing read counts mean differing lengths.
  std::ifstream first(a, std::ios::binary);
  std::ifstream second(b, std::ios::binary);
  if (!first || !second) return false;
  std::vector<char> x(1 << 16);
  std::vector<char> y(1 << 16);
  while (first && second) {
    first.read(x.data(), static_cast<std::streamsize>(x.size()));
    second.read(y.data(), static_cast<std::streamsize>(y.size()));
    if (first.gcount() != second.gcount()) return false;
    const auto n = static_cast<std::size_t>(first.gcount());
    if (!std::equal(x.begin(), x.begin() + static_cast<long>(n), y.begin())) {
      return false;
    }
  }
  // Equal only when both streams reached their ends together; two empty files compare equal.
  return first.eof() && second.eof();
}

// Runs one program once with its console output kept, and keeps its record
// under a name of its own. Returns false when the run failed.
bool checked_run(const std::string& binary, const std::string& dir,
                 const session& s, const std::string& tag) {
  // Console output goes to "<tag>.out" in the run's directory.
  const std::string out = dir + "/" + tag + ".out";
  if (!run_once(binary, dir, s.input, out).ok) return false;
  std::error_code error;
  // Renaming the record both keeps it for comparison and lets the next program create the record
  // afresh; a run that left no record fails here.
  fs::rename(dir + "/" + record_name, dir + "/" + tag + ".TXT", error);
  return !error;
}

// Runs both programs once on `s` and compares console output and record.
void check_session(const options& opts, const std::string& dir, session& s) {
  // With key "(b)" the names are "cardstow-b" and "baseline-b".
  const std::string name = s.key.substr(1, 1);
  const std::string c = "cardstow-" + name;
  const std::string b = "baseline-" + name;
  if (!checked_run(opts.cardstow, dir, s, c)) {
    fail("cardstow failed on " + s.key + " " + s.title);
  }
  if (!checked_run(opts.baseline, dir, s, b)) {
    fail("the baseline failed on " + s.key + " " + s.title);
  }
  // Identical means both the console output and the record file match byte for byte.
  s.identical = same_files(dir + "/" + c + ".out", dir + "/" + b + ".out") &&
                same_files(dir + "/" + c + ".TXT", dir + "/" + b + ".TXT");
  std::printf("%s %s: stdout and record file %s\n", s.key.c_str(),
              s.title.c_str(),
              s.identical ? "identical for cardstow and the baseline"
                          : "DIFFER between cardstow and the baseline");
}

// ---- timing

// Times both programs on `s`, alternating them so that load from elsewhere
// falls on both alike.
void time_session(const options& opts, const std::string& dir, session& s) {
  // Each pass runs cardstow and then the baseline, output discarded, and any failed run ends the
  // benchmark.
  for (int i = 0; i < s.runs; ++i) {
    const run_result c = run_once(opts.cardstow, dir, s.input, "/dev/null");
    const run_result b = run_once(opts.baseline, dir, s.input, "/dev/null");
    if (!c.ok || !b.ok) fail("a timed run failed on " + s.key);
    s.cardstow_seconds.push_back(c.seconds);
    s.baseline_seconds.push_back(b.seconds);
    s.cardstow_cpu.push_back(c.cpu_seconds);
    s.baseline_cpu.push_back(b.cpu_seconds);
    s.cardstow_peak_kib = std::max(s.cardstow_peak_kib, c.peak_kib);
    s.baseline_peak_kib = std::max(s.baseline_peak_kib, b.peak_kib);
  }
  std::printf("%s timed %d runs each\n", s.key.c_str(), s.runs);
  std::fflush(stdout);
}

// Takes a copy to sort; an even count averages the middle two, so {4, 1, 3, 2} gives 2.5.
double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  const std::size_t mid = values.size() / 2;
  if (values.size() % 2 == 1) return values[mid];
  return (values[mid - 1] + values[mid]) / 2;
}

// A ratio of medians; paired_ratios gives the per-pair figure printed in print_noise.
double ratio(const session& s) {
  return median(s.cardstow_seconds) / median(s.baseline_seconds);
}

// ---- report

std::string format(const char* pattern, double value) {
  // snprintf cuts anything past 63 characters.
  char text[64];
  std::snprintf(text, sizeof text, pattern, value);
  return text;
}

std::string milliseconds(double seconds) {
  return format("%.2f ms", seconds * 1000);
}

std::string mebibytes(long kib) {
  return format("%.1f MiB", static_cast<double>(kib) / 1024);
}

std::string cpu_model() {
  std::ifstream cpuinfo("/proc/cpuinfo");
  std::string line;
  while (std::getline(cpuinfo, line)) {
    // rfind with position 0 tests for the prefix only.
    if (line.rfind("model name", 0) != 0) continue;
    const std::size_t colon = line.find(':');
    // Skips the colon and the space after it.
    if (colon != std::string::npos) return line.substr(colon + 2);
  }
  return "unknown processor";
}

std::string today() {
  char text[32];
  const std::time_t now = std::time(nullptr);
  // The local date, printed in the machine line.
  std::strftime(text, sizeof text, "%Y-%m-%d", std::localtime(&now));
  return text;
}

std::string compiler() {
#if defined(__clang__)
  return std::string("clang++ ") + __clang_version__;
#elif defined(__GNUC__)
  return std::string("g++ ") + __VERSION__;
#else
  return "unknown compiler";
#endif
}

// The one-minute load average, a hint of how much else ran meanwhile.
std::string load_average() {
  std::ifstream loadavg("/proc/loadavg");
  std::string first;
  loadavg >> first;
  return first.empty() ? "unknown" : first;
}

// The shared libraries `program` loads, by name, as ldd lists them.
std::vector<std::string> shared_libraries(const std::string& program) {
  std::vector<std::string> names;
  // ldd's error output is dropped; a program ldd cannot read yields an empty list.
  const std::string command = "ldd '" + program + "' 2>/dev/null";
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return names;
  char line[512];
  while (std::fgets(line, sizeof line, pipe) != nullptr) {
    const std::string_view text(line);
    const std::size_t start = text.find_first_not_of(" \t");
    // Only lines of the form "name => path" are kept, and of those the name before the first
    // space.
    if (text.find(" => ") == std::string_view::npos) continue;
    const std::size_t end = text.find(' ', start);
    names.emplace_back(text.substr(start, end - start));
  }
  pclose(pipe);
  return names;
}

// Whether `libraries` holds a C++ runtime: a build on shared libraries.
bool loads_cpp_runtime(const std::vector<std::string>& libraries) {
  // Matches by prefix, so any versioned name of either runtime counts.
  return std::any_of(libraries.begin(), libraries.end(), [](auto& name) {
    return name.rfind("libstdc++", 0) == 0 || name.rfind("libc++", 0) == 0;
  });
}

void print_build(const std::vector<std::string>& libraries) {
  std::string names;
  for (const std::string& name : libraries) names += " " + name;
  // With no libraries listed the line ends "loads nothing".
  std::printf("Build: %s; loads%s\n",
              loads_cpp_runtime(libraries)
                  ? "on the system's shared libraries"
                  : "self-contained (C++ runtime linked in)",
              names.empty() ? " nothing" : names.c_str());
}

void print_machine(const std::string& load_before) {
  std::printf("Machine: %u cores, %s, %s, %s\n",
              std::thread::hardware_concurrency(), cpu_model().c_str(),
              compiler().c_str(), today().c_str());
  std::printf("Load average: %s before the timed runs, %s after\n\n",
              load_before.c_str(), load_average().c_str());
}

void print_table(const std::vector<session>& sessions) {
  std::puts(
      "| input | cardstow median | baseline median | ratio | cardstow peak "
      "RSS | baseline peak RSS |");
  std::puts("| --- | ---: | ---: | ---: | ---: | ---: |");
  for (const session& s : sessions) {
    std::printf("| %s %s | %s | %s | %.2f | %s | %s |\n", s.key.c_str(),
                s.title.c_str(),
                milliseconds(median(s.cardstow_seconds)).c_str(),
                milliseconds(median(s.baseline_seconds)).c_str(), ratio(s),
                mebibytes(s.cardstow_peak_kib).c_str(),
                mebibytes(s.baseline_peak_kib).c_str());
  }
}

// Cardstow's time over the baseline's in each alternating pair of runs.
std::vector<double> paired_ratios(const session& s) {
  std::vector<double> ratios;
  for (std::size_t i = 0; i < s.cardstow_seconds.size(); ++i) {
    ratios.push_back(s.cardstow_seconds[i] / s.baseline_seconds[i]);
  }
  return ratios;
}

std::string time_range(const std::vector<double>& seconds) {
  const auto [fastest, slowest] =
      std::minmax_element(seconds.begin(), seconds.end());
  return milliseconds(*fastest) + " .. " + milliseconds(*slowest);
}

// How far the runs spread, and the CPU time, which waiting for a core
// shared with other work does not inflate.
void print_noise(const std::vector<session>& sessions) {
  std::puts(
      "\nWall time spread (fastest .. slowest), median ratio of the "
      "alternating pairs,\nand median CPU time (user + system):");
  for (const session& s : sessions) {
    std::printf("  %s %d runs: cardstow %s, baseline %s, paired %.2f\n",
                s.key.c_str(), s.runs, time_range(s.cardstow_seconds).c_str(),
                time_range(s.baseline_seconds).c_str(),
                median(paired_ratios(s)));
    const double c_cpu = median(s.cardstow_cpu);
    const double b_cpu = median(s.baseline_cpu);
    std::printf("      CPU: cardstow %s, baseline %s, ratio %.2f\n",
                milliseconds(c_cpu).c_str(), milliseconds(b_cpu).c_str(),
                b_cpu > 0 ? c_cpu / b_cpu : 0.0);
  }
}

const char* verdict(bool met) { return met ? "met" : "missed"; }

void print_targets(const std::vector<session>& sessions,
                   double typical_target) {
  // make_sessions puts (a) first and (b) second; (c) enters the targets only through the RSS
  // bound.
  const session& typical = sessions[0];
  const session& perks = sessions[1];
  // The largest peak over every session, so a memory-heavy session decides the RSS verdict.
  long worst_kib = 0;
  for (const session& s : sessions) {
    worst_kib = std::max(worst_kib, s.cardstow_peak_kib);
  }
  std::puts("\nTargets:");
  std::printf("  (b) ratio <= %.2f: %.2f, %s\n", perks_target, ratio(perks),
              verdict(ratio(perks) <= perks_target));
  std::printf("  (a) ratio <= %.2f: %.2f, %s\n", typical_target, ratio(typical),
              verdict(ratio(typical) <= typical_target));
  std::printf("  cardstow peak RSS <= 6 MiB on every input: %s at most, %s\n",
              mebibytes(worst_kib).c_str(),
              verdict(worst_kib <= rss_target_kib));
}

// ---- pastes at a terminal

// The median time and bytes written of pasting `characters` characters at a
// number prompt, over opts.runs_paste runs.
struct paste_figures {
  std::size_t characters = 0;
  double seconds = 0;
  double bytes = 0;
};

// Each size is run opts.runs_paste times; any failed run ends the benchmark, and the medians of
// time and bytes are returned.
paste_figures time_pastes(const options& opts, const std::string& dir,
                          std::size_t characters) {
  std::vector<double> seconds, bytes;
  for (int i = 0; i < opts.runs_paste; ++i) {
    const paste_run run = time_paste(opts.cardstow, dir, characters);
    if (!run.ok) fail("a paste at a terminal failed");
    seconds.push_back(run.seconds);
    bytes.push_back(static_cast<double>(run.bytes));
  }
  std::printf("paste of %zu characters timed %d times\n", characters,
              opts.runs_paste);
  std::fflush(stdout);
  return {characters, median(seconds), median(bytes)};
}

void print_pastes(const paste_figures& short_one,
                  const paste_figures& long_one) {
  std::puts(
      "\nPastes at a number prompt, 80 columns (median time from the first "
      "byte to the drawing,\nbytes written to the terminal meanwhile):\n");
  std::puts("| paste | time | bytes written |");
  std::puts("| --- | ---: | ---: |");
  for (const paste_figures& p : {short_one, long_one}) {
    std::printf("| %zu characters | %s | %.0f |\n", p.characters,
                milliseconds(p.seconds).c_str(), p.bytes);
  }
  // Long paste time over short paste time, compared with paste_time_ratio_target.
  const double time_ratio = long_one.seconds / short_one.seconds;
  std::printf(
      "\n  %zu characters write <= %zu bytes: %.0f, %s\n", long_one.characters,
      long_paste_bytes_target, long_one.bytes,
      verdict(long_one.bytes <= static_cast<double>(long_paste_bytes_target)));
  std::printf("  %zu characters take <= %.0fx the time of %zu: %.1fx, %s\n",
              long_one.characters, paste_time_ratio_target,
              short_one.characters, time_ratio,
              verdict(time_ratio <= paste_time_ratio_target));
}

// ---- the whole benchmark

std::string make_temp_dir() {
  // mkdtemp replaces the trailing XXXXXX in the string's own buffer, so pattern then holds the
  // created directory's path.
  std::string pattern = (fs::temp_directory_path() / "cardstow-bench-XXXXXX");
  if (mkdtemp(pattern.data()) == nullptr) fail("cannot make a temp directory");
  return pattern;
}

// The program's absolute path, since every run starts in the temp directory.
std::string runnable_path(const std::string& path) {
  // Made absolute because exec_child changes into the temporary directory before exec, where a
  // relative path would no longer resolve.
  if (access(path.c_str(), X_OK) != 0) fail("cannot run " + path);
  return fs::absolute(path).lexically_normal().string();
}

session new_session(std::string key, std::string title, std::string input,
                    int runs) {
  session s;
  s.key = std::move(key);
  s.title = std::move(title);
  s.input = std::move(input);
  s.runs = runs;
  return s;
}

std::vector<session> make_sessions(const options& opts,
                                   const std::string& dir) {
  std::vector<session> sessions;
  sessions.push_back(new_session("(a)", "typical session, 3 perks",
                                 dir + "/typical.in", opts.runs_typical));
  sessions.push_back(
      new_session("(b)", "200,000 perks", dir + "/perks.in", opts.runs_perks));
  sessions.push_back(new_session("(c)", "200 MiB name line",
                                 dir + "/long-name.in", opts.runs_long));
  // Every input is written before any program runs.
  write_input(sessions[0].input, input_kind::typical);
  write_input(sessions[1].input, input_kind::perk_list);
  write_input(sessions[2].input, input_kind::long_name);
  return sessions;
}

}  // namespace

int main(int argc, char** argv) {
  options opts = parse_options(argc, argv);
  opts.cardstow = runnable_path(opts.cardstow);
  opts.baseline = runnable_path(opts.baseline);
  std::printf("cardstow: %s\nbaseline: %s\n", opts.cardstow.c_str(),
              opts.baseline.c_str());
  const std::string dir = make_temp_dir();
  // With --keep the directory is never registered, so neither fail nor the end of main removes it.
  if (!opts.keep) temp_dir_to_remove = dir;
  std::printf("inputs in %s\n\n", dir.c_str());
  std::fflush(stdout);
  std::vector<session> sessions = make_sessions(opts, dir);
  bool all_identical = true;
  for (session& s : sessions) {
    // Each session is run once by both programs and compared before timing; a failed run ends the
    // benchmark here.
    check_session(opts, dir, s);
    all_identical = all_identical && s.identical;
  }
  // Sampled after the checked runs and before timing, then compared in print_machine with the load
  // once all runs are over.
  const std::string load_before = load_average();
  for (session& s : sessions) time_session(opts, dir, s);
  const paste_figures short_one = time_pastes(opts, dir, short_paste);
  const paste_figures long_one = time_pastes(opts, dir, long_paste);
  std::puts("");
  print_machine(load_before);
  const std::vector<std::string> libraries = shared_libraries(opts.cardstow);
  print_build(libraries);
  print_table(sessions);
  print_noise(sessions);
  // The typical session's bound depends on whether ldd lists a C++ runtime for cardstow.
  print_targets(sessions, loads_cpp_runtime(libraries)
                              ? typical_target_shared
                              : typical_target_self_contained);
  print_pastes(short_one, long_one);
  remove_temp_dir();
  // Missed targets are only reported; the status is 1 only when outputs differed.
  return all_identical ? 0 : 1;
}
