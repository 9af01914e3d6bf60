// The process's console as the dialogue reads and writes it: console output
// written to standard output, and console input, read from standard input
// in large blocks or a line at a time from the line editor, that the
// reading rules (console/answer_reading.h) read as any stream. The dialogue
// asks for each answer with one call, read_answer.
#ifndef CARDSTOW_APP_CONSOLE_STREAMS_H_
#define CARDSTOW_APP_CONSOLE_STREAMS_H_

#include <array>
#include <cstddef>
#include <istream>
#include <ostream>
#include <span>
#include <streambuf>
#include <string>
#include <string_view>

#include "app/input_decoding.h"
#include "signals/io_result.h"
#include "terminal/terminal.h"

// Console output, written out whenever it is flushed. After a failed write
// every later one is dropped, and the stream using this buffer goes bad.
class console_output_buffer final : public std::streambuf {
 public:
  // `keeps_row`: whether row() is kept, for a line editor to start after
  // it; without one, prompts answered from a pipe would pile up there.
  explicit console_output_buffer(bool keeps_row);

  // The errno of the write that failed; 0 when none did.
  int error() const { return error_; }

  // What was written out since the last line end, when kept: what stands on
  // the cursor's row. Its first most_row_bytes only: a longer row is one
  // no editor can lay out after anyway.
  std::string_view row() const { return row_; }

  // Notes that the cursor stands at the start of a row: the line editor,
  // which writes past this buffer, left it there.
  void start_row() { row_.clear(); }

 protected:
  int_type overflow(int_type c) override;
  int sync() override;

 private:
  bool write_out();

  std::array<char, std::size_t{8} << 10> block_;
  static constexpr std::size_t most_row_bytes = 4096;
  bool keeps_row_;
  std::string row_;
  int error_ = 0;
};

// Console input. From standard input: a line at a time from `typed`, the
// line editor, when a person types at a terminal, else in large blocks,
// decoded to UTF-8 (app/input_decoding.h). Or held in memory. It ends for
// good at the end of input, at a read error (a terminal that has hung up,
// EIO, among them) or at an ending signal; state() says which.
class console_input_buffer final : public std::streambuf {
 public:
  // Standard input, through the line editor when `typed` is not null.
  explicit console_input_buffer(typed_lines* typed);

  // Input held in memory, as a test's console: `bytes`, then the end of
  // input, or when `error` is not 0 a read error with that errno.
  console_input_buffer(std::string bytes, int error);

  // How console input stands: done while it can still be read; ended;
  // failed with the errno of the read error; interrupted by an ending signal.
  io_result state() const { return state_; }

  // Whether the line editor gives the next answer: a person types at a
  // terminal, and nothing of the answer waits unread (for a number, nothing
  // but white space, which is then dropped).
  bool types_next(answer_kind kind);

  // The next line typed after `prompt`, which follows `shown` on the
  // cursor's row, held to `answer`, for the reading rules to read: as
  // read_typed_line gives it (terminal/terminal.h).
  io_result take_typed_line(std::string_view shown, std::string_view prompt,
                            const typed_answer& answer);

 protected:
  int_type underflow() override;
  // Held in memory, how far it has been read (offset 0 from the current
  // position, for a test); -1 otherwise.
  pos_type seekoff(off_type off, std::ios::seekdir dir,
                   std::ios::openmode which) override;

 private:
  void end(const io_result& result);
  std::span<char> read_more();
  std::span<char> read_typed(std::string_view shown, std::string_view prompt);

  typed_lines* typed_ = nullptr;
  typed_answer asked_;  // what the line typed last was held to
  bool in_memory_ = false;
  bool memory_given_ = false;  // in memory: the bytes were handed out
  std::array<char, std::size_t{64} << 10> block_;
  std::string line_;  // the line typed last, the text decoded last, or all
  input_decoder decoder_;
  int memory_error_ = 0;
  io_result state_;
};

// What the dialogue reads its answers from and writes to.
struct console_io {
  console_input_buffer& input;
  std::istream& in;   // over `input`: what the reading rules read
  std::ostream& out;  // console output; `in` is tied to it
  // What `out` writes through when it is the process's console output;
  // nullptr for another stream.
  console_output_buffer* output = nullptr;
};

// Asks for one answer: shows `prompt` and makes the answer ready for the
// reading rules to read from console.in. When the line editor gives the
// answer (console_input_buffer::types_next), the editor shows the prompt
// after what console.output has on the cursor's row, lets the person edit a
// line held to `most_bytes` (0: no limit), and puts the line in console.in;
// otherwise the prompt is printed on console.out and flushed, and the answer is
// read as it comes. Returns how console input stands
// (console_input_buffer::state): after a read error or an ending signal nothing
// is shown.
io_result read_answer(console_io& console, std::string_view prompt,
                      answer_kind kind, std::size_t most_bytes);

#endif  // CARDSTOW_APP_CONSOLE_STREAMS_H_
