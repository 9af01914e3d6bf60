// Stream buffers over the console calls of terminal/terminal.h, and the one
// call by which the dialogue asks for an answer.
#include "app/console_streams.h"

#include <algorithm>
#include <cerrno>
#include <string_view>
#include <utility>

console_output_buffer::console_output_buffer(bool keeps_row)
    : keeps_row_(keeps_row) {
  setp(block_.data(), block_.data() + block_.size());
}

// Writes out everything pending. After a failure nothing is kept.
bool console_output_buffer::write_out() {
  const std::string_view pending(pbase(),
                                 static_cast<std::size_t>(pptr() - pbase()));
  setp(block_.data(), block_.data() + block_.size());
  if (error_ != 0) return false;
  const io_result put = write_standard_output(pending);
  if (keeps_row_) {
    const std::size_t line_end = pending.rfind('\n');
    if (line_end != std::string_view::npos) row_.clear();
    const std::string_view added =
        pending.substr(line_end == std::string_view::npos ? 0 : line_end + 1);
    row_ +=
        added.substr(0, most_row_bytes - std::min(row_.size(), most_row_bytes));
  }
  if (put.status == io_status::done) return true;
  error_ = put.status == io_status::failed ? put.error : EINTR;
  return false;
}

console_output_buffer::int_type console_output_buffer::overflow(int_type c) {
  if (!write_out()) return traits_type::eof();
  if (traits_type::eq_int_type(c, traits_type::eof())) {
    return traits_type::not_eof(c);
  }
  *pptr() = traits_type::to_char_type(c);
  pbump(1);
  return c;
}

int console_output_buffer::sync() { return write_out() ? 0 : -1; }

console_input_buffer::console_input_buffer(typed_lines* typed)
    : typed_(typed) {}

console_input_buffer::console_input_buffer(std::string bytes, int error)
    : in_memory_(true), line_(std::move(bytes)), memory_error_(error) {}

bool console_input_buffer::types_next(answer_kind kind) {
  if (typed_ == nullptr || state_.status != io_status::done) return false;
  if (kind == answer_kind::numbers) {
    while (gptr() < egptr() && std::string_view(" \t\n\v\f\r").find(*gptr()) !=
                                   std::string_view::npos) {
      gbump(1);
    }
  }
  return gptr() == egptr();
}

io_result console_input_buffer::take_typed_line(std::string_view shown,
                                                std::string_view prompt,
                                                const typed_answer& answer) {
  asked_ = answer;
  const std::span<char> text = read_typed(shown, prompt);
  setg(text.data(), text.data(), text.data() + text.size());
  return state_;
}

console_input_buffer::int_type console_input_buffer::underflow() {
  while (state_.status == io_status::done) {
    // A number the reading rules go on with on the next line: typed with no
    // prompt of its own, as a terminal's own line mode has it.
    const std::span<char> text =
        typed_ != nullptr ? read_typed("", "") : read_more();
    if (!text.empty()) {
      setg(text.data(), text.data(), text.data() + text.size());
      return traits_type::to_int_type(*gptr());
    }
  }
  return traits_type::eof();
}

console_input_buffer::pos_type console_input_buffer::seekoff(
    off_type off, std::ios::seekdir dir, std::ios::openmode) {
  if (!in_memory_ || off != 0 || dir != std::ios::cur) {
    return pos_type(off_type(-1));
  }
  return pos_type(memory_given_ ? gptr() - eback() : 0);
}

// Ends input for good, as `result` says why. A closed terminal reads as its
// end, but the answers did not end there: a read error.
void console_input_buffer::end(const io_result& result) {
  state_ = result;
  if (state_.status == io_status::ended && !in_memory_ &&
      standard_input_hung_up()) {
    state_ = {io_status::failed, 0, EIO};
  }
}

// The next line typed; nothing when input ends.
std::span<char> console_input_buffer::read_typed(std::string_view shown,
                                                 std::string_view prompt) {
  line_.clear();
  const io_result got = read_typed_line(*typed_, shown, prompt, asked_, line_);
  if (got.status != io_status::done) end(got);
  return {line_.data(), line_.size()};
}

// The text of the next block of standard input, up to where input ends;
// may be empty while a block holds only the start of a character. Held in
// memory: all of it, once, and then its end.
std::span<char> console_input_buffer::read_more() {
  if (in_memory_) {
    if (!memory_given_) {
      memory_given_ = true;
      return {line_.data(), line_.size()};
    }
    end({memory_error_ == 0 ? io_status::ended : io_status::failed, 0,
         memory_error_});
    return {};
  }
  const io_result got = read_standard_input(block_.data(), block_.size());
  if (got.status == io_status::interrupted) {
    end(got);
    return {};
  }
  if (got.status != io_status::done) end(got);
  std::span<char> text =
      got.bytes == 0
          ? finish_input(decoder_, line_)
          : decode_input(decoder_, {block_.data(), got.bytes}, line_);
  const std::size_t stop =
      standard_input_end(std::string_view(text.data(), text.size()));
  if (stop < text.size()) end({io_status::ended});
  return text.first(stop);
}

io_result read_answer(console_io& console, std::string_view prompt,
                      answer_kind kind, std::size_t most_bytes) {
  const io_status now = console.input.state().status;
  if (now == io_status::failed || now == io_status::interrupted) {
    return console.input.state();
  }
  if (console.input.types_next(kind)) {
    console.out.flush();
    std::string_view shown;
    if (console.output != nullptr) shown = console.output->row();
    const io_result got =
        console.input.take_typed_line(shown, prompt, {kind, most_bytes});
    // The editor leaves the cursor at the start of a row.
    if (console.output != nullptr) console.output->start_row();
    return got;
  }
  console.out << prompt;
  console.out.flush();
  return console.input.state();
}
