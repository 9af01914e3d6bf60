// Lines typed at a terminal, edited by the program's own line editor
// (POSIX): the session of one line and its drawing on the screen. Emacs
// keys as shells have them, whole grapheme clusters, the answers of this run
// recalled with Up and Down, file names completed with Tab, text answers
// held to the bytes they keep, pastes taken whole.
//
// From the first line to the last the terminal neither echoes nor collects
// lines, so that keys typed ahead of a prompt wait unseen until the editor
// shows them after it, and it marks pastes (bracketed_paste_posix.h). A
// stop, a resume, a resize or an ending signal is taken between keys, in
// ordinary code (terminal/terminal_signals_posix.h). Where the editor cannot
// run (a dumb or unknown terminal, output elsewhere, a character set other
// than UTF-8) keys are read the same way and echoed as typed
// (plain_lines_posix.h).
//
// A paste is the keys that come together, read before the line is drawn
// again: every byte waiting once one is read, and everything between a
// bracketed paste's markers. Its text goes in as one insertion, held to the
// bytes the answer keeps by whole clusters, and is drawn once. Within a
// bracketed paste a Tab is text at every prompt, a line end still ends the
// answer (the rest of the paste feeds the next prompts, as piped answers
// do), and other control keys are dropped.
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <deque>
#include <string>
#include <string_view>

#include "signals/ending_signals.h"
#include "signals/waiting_posix.h"
#include "terminal/bracketed_paste_posix.h"
#include "terminal/completion_listing.h"
#include "terminal/file_name_completion_posix.h"
#include "terminal/key_input_posix.h"
#include "terminal/line_drawing.h"
#include "terminal/line_editing.h"
#include "terminal/line_history.h"
#include "terminal/plain_lines_posix.h"
#include "terminal/terminal.h"
#include "terminal/terminal_facts_posix.h"
#include "terminal/terminal_signals_posix.h"
#include "text/unicode.h"
#include "text/utf8.h"

struct typed_lines {
  bool editing = false;  // false: lines echoed as typed, `plain`
  plain_lines plain;
  key_input input;
  // Keys read ahead: while waiting for a reply, or the key after a paste.
  std::deque<std::string> queued;
  key_read held = key_read::key;  // an event or an end met reading ahead
  line_history history;
  edited_line line;
  std::string prompt;
  typed_answer answer;
  drawn_line drawn;  // what the screen shows of the two
  // The line's bytes before this one are as drawn (npos: all of them).
  std::size_t changed_from = std::string::npos;
  bool bell = false;           // to be rung once what changed is drawn
  bool pasting = false;        // within a bracketed paste
  bool paste_cut = false;      // a character of it did not fit: the rest of it,
                               // up to its end or a line end, does not either
  std::string paste_held;      // its last cluster, which more bytes may go on
  bool tabbed = false;         // the last key was a Tab: the next one lists
  bool after_listing = false;  // names were listed: draw all under them
  int error = 0;
};

namespace {

termios found_modes;

// What a key did to the line.
enum class outcome { edited, unchanged, entered, ended };

// What cannot be drawn is lost; the next write of console output fails too
// and reports it.
void write_out(std::string_view bytes) { write_standard_output(bytes); }

// Writes out what was drawn.
void show(typed_lines& typed) {
  write_out(typed.drawn.output);
  typed.drawn.output.clear();
}

// Notes that the line changed from its byte `from` on.
outcome edited_from(typed_lines& typed, std::size_t from) {
  typed.changed_from = std::min(typed.changed_from, from);
  return outcome::edited;
}

// Asks the terminal where its cursor is: the column, or -1 when it does not
// answer within a fifth of a second. Keys read meanwhile are queued.
int ask_cursor_column(typed_lines& typed) {
  write_out("\x1b[6n");
  std::string key;
  while (wait_for_key(200)) {
    int ignored = 0;
    if (read_key(typed.input, key, ignored) != key_read::key) break;
    const int column = reported_cursor_column(key);
    if (column >= 0) return column;
    typed.queued.push_back(key);
  }
  return -1;
}

// Draws the line again where it starts after the window's width changed, at
// the width it has once the terminal answered (it may change meanwhile).
void redraw_after_resize(typed_lines& typed) {
  int columns = window_columns();
  if (columns != typed.drawn.columns) {
    int column = -1;
    if (resize_needs_cursor_column(typed.drawn, columns)) {
      show(typed);
      column = ask_cursor_column(typed);
      columns = window_columns();
    }
    resize_drawn_line(typed.drawn, columns, column);
  }
  draw_prompt_and_line(typed.drawn, typed.prompt, typed.line, false);
  show(typed);
}

// Draws the prompt and the line anew once the program is resumed: at the
// start of the row where the shell left the cursor, below what it printed
// meanwhile, never above it.
void redraw_after_resume(typed_lines& typed) {
  turn_bracketed_paste_on();
  typed.drawn.columns = window_columns();
  typed.drawn.output += '\r';
  draw_prompt_and_line(typed.drawn, typed.prompt, typed.line, true);
  show(typed);
}

// Moves below the whole line, so that whatever is written next (the next
// prompt, a listing, the shell's lines after a stop or an ending signal)
// lands under it.
void leave_line_below(typed_lines& typed) {
  move_below_line(typed.drawn);
  show(typed);
}

// Whether the person wants all `count` names listed: asked as bash asks.
bool wants_all(typed_lines& typed, std::size_t count) {
  write_out("Display all " + std::to_string(count) +
            " possibilities? (y or n)");
  std::string key;
  int ignored = 0;
  while (read_key(typed.input, key, ignored) == key_read::key) {
    if (key == "y" || key == "Y" || key == " ") return true;
    if (key == "n" || key == "N" || key == "\x7f" || key == "\x07") break;
  }
  write_out("\n");
  return false;
}

// Lists the names under the line, each escaped as messages show names, and
// draws the line again under them.
void list_names(typed_lines& typed, const std::vector<std::string>& matches) {
  leave_line_below(typed);
  const bool many = matches.size() > most_names_listed_unasked;
  if (!many || wants_all(typed, matches.size())) {
    if (many) write_out("\n");
    write_out(in_columns(matches, typed.drawn.columns));
  }
  typed.after_listing = true;
}

// Tab at the file-name prompt: completes the name before the cursor. Where
// it could go on to several names, or to one the line cannot take, the next
// Tab (`listed_next`: this one follows a Tab) lists them under the line.
outcome complete(typed_lines& typed, bool listed_next) {
  const file_name_completion completion = complete_file_name(
      std::string_view(typed.line.text).substr(0, typed.line.cursor));
  typed.tabbed = completion.matches.size() > 1 || completion.refused;
  if (!completion.added.empty()) {
    const std::size_t cursor = typed.line.cursor;
    insert_text(typed.line, completion.added, 0);
    typed.bell = typed.tabbed;  // more than one name goes on so
    return edited_from(typed, cursor);
  }
  if (!typed.tabbed || !listed_next) {
    typed.bell = true;
    return outcome::unchanged;
  }
  list_names(typed, completion.matches);
  return edited_from(typed, 0);
}

bool is_line_end(const std::string& key) { return key == "\r" || key == "\n"; }

// Whether `key` is text for the line, taken or not: a character, or a Tab
// where it does not complete a file name.
bool is_text(const typed_lines& typed, const std::string& key) {
  if (key == "\t") {
    return typed.pasting || typed.answer.kind != answer_kind::file_name;
  }
  const bool control = key.size() == 1 && (key[0] < 0x20 || key[0] == 0x7f);
  return !control && key[0] != '\x1b';
}

// Whether the line takes the character `key`.
bool is_taken(const std::string& key) {
  char32_t code = 0;
  utf8_decode(key, code);
  return key == "\t" || is_taken_into_line(code);
}

// The next key: one read ahead, else what reading ahead met, else one read.
key_read next_key(typed_lines& typed, std::string& key) {
  if (!typed.queued.empty()) {
    key = std::move(typed.queued.front());
    typed.queued.pop_front();
    return key_read::key;
  }
  const key_read held = typed.held;
  typed.held = key_read::key;
  if (held != key_read::key) return held;
  return read_key(typed.input, key, typed.error);
}

// Reads on the keys that came together with the text in `text`, while they
// are text (or, within a bracketed paste, anything but a line end): the
// characters the line takes are appended. Returns whether one it does not
// take was dropped. The key that ends the text is queued for after it.
bool read_paste(typed_lines& typed, std::string& text) {
  bool dropped = false;
  std::string key;
  while (!typed.queued.empty() || key_waiting()) {
    const key_read got = next_key(typed, key);
    if (got != key_read::key) {
      typed.held = got;
      break;
    }
    if (key == paste_start_key || key == paste_end_key) {
      typed.pasting = key == paste_start_key;
      if (!typed.pasting) break;
    } else if (is_text(typed, key)) {
      if (is_taken(key)) text += key;
      dropped = dropped || !is_taken(key);
    } else if (typed.pasting && !is_line_end(key)) {
      dropped = true;
    } else {
      typed.queued.push_front(key);
      break;
    }
  }
  return dropped;
}

// Puts `text`, what the line takes of keys typed or pasted, in at the
// cursor: whole clusters up to the first that does not fit. The bell rings
// for what does not go in (`dropped`: a character left out already), once
// for a paste: the rest of a bracketed paste that did not fit is dropped
// unheard, up to its end or a line end.
outcome insert_typed(typed_lines& typed, const std::string& text,
                     bool dropped) {
  const std::size_t cursor = typed.line.cursor;
  const bool fits =
      typed.paste_cut ? text.empty()
                      : insert_text(typed.line, text, typed.answer.most_bytes);
  typed.bell = typed.bell || dropped || (!fits && !typed.paste_cut);
  typed.paste_cut = typed.pasting && (typed.paste_cut || !fits);
  return typed.line.cursor == cursor ? outcome::unchanged
                                     : edited_from(typed, cursor);
}

// Text typed or pasted, starting with `key`, and the keys that came with it.
// Of a bracketed paste that goes on, the last cluster waits for the bytes
// that may go on with it.
outcome take_text(typed_lines& typed, const std::string& key) {
  std::string text;
  text.swap(typed.paste_held);
  const bool taken = is_text(typed, key) && is_taken(key);
  if (taken) text += key;
  const bool dropped = read_paste(typed, text) || !taken;
  if (typed.pasting && typed.queued.empty() && !text.empty()) {
    const std::size_t last = cluster_start(text, text.size());
    typed.paste_held = text.substr(last);
    text.resize(last);
  }
  return insert_typed(typed, text, dropped);
}

// What a bracketed paste held back, put in: the paste or the line ended.
outcome put_held_paste(typed_lines& typed) {
  std::string text;
  text.swap(typed.paste_held);
  return insert_typed(typed, text, false);
}

// A marker of a bracketed paste: its start, or its end, where what it held
// back goes in.
outcome take_paste_marker(typed_lines& typed, const std::string& key) {
  typed.pasting = key == paste_start_key;
  typed.paste_cut = false;
  return put_held_paste(typed);
}

// Shows `recalled`, a line from the history, if there is one.
outcome show_recalled(typed_lines& typed, const std::string* recalled) {
  if (recalled == nullptr) return outcome::unchanged;
  replace_text(typed.line, *recalled, typed.answer.most_bytes);
  return edited_from(typed, 0);
}

// Carries out the command of a control key or an escape sequence.
outcome command(typed_lines& typed, edit_command command) {
  switch (command) {
    case edit_command::enter:
      return outcome::entered;
    case edit_command::previous_line:
      return show_recalled(typed,
                           recall_previous(typed.history, typed.line.text));
    case edit_command::next_line:
      return show_recalled(typed, recall_next(typed.history));
    case edit_command::redraw:
      draw_prompt_and_line(typed.drawn, typed.prompt, typed.line, false);
      return outcome::unchanged;
    default:
      break;
  }
  if (command == edit_command::delete_or_end && typed.line.text.empty()) {
    return outcome::ended;
  }
  const std::size_t cursor = typed.line.cursor;
  if (!apply_command(typed.line, command)) return outcome::unchanged;
  return edited_from(typed, std::min(cursor, typed.line.cursor));
}

// What `key` does: text goes into the line, Tab completes a file name,
// other keys are commands; within a bracketed paste only a line end is one.
outcome act(typed_lines& typed, const std::string& key) {
  const bool listed_next = typed.tabbed;
  typed.tabbed = false;
  if (key == paste_start_key || key == paste_end_key) {
    return take_paste_marker(typed, key);
  }
  if (is_text(typed, key) || (typed.pasting && !is_line_end(key))) {
    return take_text(typed, key);
  }
  if (!typed.paste_held.empty()) put_held_paste(typed);  // it ends here
  if (key == "\t") return complete(typed, listed_next);
  return command(typed, command_of_key(key));
}

// Takes one key, and the keys of a paste that came with it: acts on them and
// draws what they changed, then rings the bell if one was refused.
outcome take_key(typed_lines& typed, const std::string& key) {
  const outcome done = act(typed, key);
  if (typed.after_listing && typed.changed_from != std::string::npos) {
    typed.after_listing = false;
    draw_prompt_and_line(typed.drawn, typed.prompt, typed.line, true);
  } else if (typed.changed_from != std::string::npos) {
    draw_changes(typed.drawn, typed.line, typed.changed_from);
  }
  typed.changed_from = std::string::npos;
  if (typed.bell) typed.drawn.output += '\a';
  typed.bell = false;
  if (typed.queued.empty()) show(typed);
  return done;
}

// Takes the stops, resumes and resizes that came: before a stop the cursor
// goes below the whole line, and once resumed the line is drawn below what
// the shell printed meanwhile.
void take_events(typed_lines& typed) {
  const unsigned events = take_terminal_events();
  if ((events & terminal_stop) != 0) {
    leave_line_below(typed);
    stop_at_terminal();
    redraw_after_resume(typed);
  } else if ((events & terminal_resume) != 0) {
    redraw_after_resume(typed);
  } else if ((events & terminal_resize) != 0) {
    redraw_after_resize(typed);
  }
}

// Edits one line until Enter (done), the end of input (ended), a read error
// (failed) or an ending signal (interrupted, below the line).
io_status edit_line(typed_lines& typed) {
  std::string key;
  for (;;) {
    const key_read got = next_key(typed, key);
    if (got == key_read::event) take_events(typed);
    if (got == key_read::interrupted) leave_line_below(typed);
    if (got == key_read::interrupted) return io_status::interrupted;
    if (got == key_read::failed) return io_status::failed;
    if (got == key_read::ended) return io_status::ended;
    if (got != key_read::key) continue;
    const outcome done = take_key(typed, key);
    if (done == outcome::entered) return io_status::done;
    if (done == outcome::ended) return io_status::ended;
  }
}

// Starts a new line, empty, after `prompt`, and draws them.
void start_line(typed_lines& typed, std::string_view shown,
                std::string_view prompt, const typed_answer& answer) {
  typed.prompt.assign(shown);
  typed.prompt += prompt;
  typed.answer = answer;
  typed.line = {};
  typed.paste_cut = typed.tabbed = false;
  typed.drawn = {};
  typed.drawn.columns = window_columns();
  start_new_line(typed.history);
  // The line is drawn anew, at the window's size.
  take_terminal_events();
  // On from the first line; again after a stop.
  if (!bracketed_paste_is_on()) turn_bracketed_paste_on();
  draw_prompt_and_line(typed.drawn, typed.prompt, typed.line, true,
                       shown.size());
  show(typed);
}

}  // namespace

typed_lines* open_typed_lines() {
  if (!isatty(0) || tcgetattr(0, &found_modes) != 0) return nullptr;
  auto* typed = new typed_lines;
  const bool utf8 = locale_allows_utf8();
  typed->editing = isatty(1) && terminal_is_known() && utf8;
  typed->plain.input.utf8 = utf8;
  typed->plain.echo = plain_echo_descriptor();
  take_terminal_signals(found_modes);
  const termios modes = raw_key_modes(found_modes);
  tcsetattr(0, TCSADRAIN, &modes);
  return typed;
}

io_result read_typed_line(typed_lines& typed, std::string_view shown,
                          std::string_view prompt, const typed_answer& answer,
                          std::string& line) {
  if (!typed.editing) return read_plain_line(typed.plain, prompt, line);
  start_line(typed, shown, prompt, answer);
  const io_status got = edit_line(typed);
  if (got != io_status::interrupted) leave_line_below(typed);
  if (got != io_status::done) {
    return {got, 0, got == io_status::failed ? typed.error : 0};
  }
  remember_line(typed.history, typed.line.text);
  line += typed.line.text;
  line += '\n';
  return {};
}

void close_typed_lines(typed_lines* typed) {
  if (typed == nullptr) return;
  turn_bracketed_paste_off();
  // Ended by a signal, nothing may wait any more: not even for output that a
  // terminal stopped with Ctrl-S holds.
  tcsetattr(0, ending_signal() != 0 ? TCSANOW : TCSADRAIN, &found_modes);
  give_back_terminal_signals();
  delete typed;
}
