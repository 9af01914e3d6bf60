// Drawing the edited line: only what changed, with cursor motion relative
// to where the cursor stands.
#include "terminal/line_drawing.h"

#include <algorithm>

#include "text/unicode.h"

namespace {

// ESC [ count command; a count of 1 is left out, as the terminal takes it.
std::string csi(std::size_t count, char command) {
  std::string sequence = "\x1b[";
  if (count != 1) sequence += std::to_string(count);
  return sequence + command;
}

// The bytes that take the cursor `back` columns left, to `column`: the
// fewest of backspaces, cursor back, or a carriage return and cursor
// forward.
std::string back_to(int back, int column) {
  if (column == 0) return "\r";
  const std::string by_steps =
      back <= 4 ? std::string(static_cast<std::size_t>(back), '\b')
                : csi(static_cast<std::size_t>(back), 'D');
  std::string from_start = "\r";
  from_start += csi(static_cast<std::size_t>(column), 'C');
  return from_start.size() < by_steps.size() ? from_start : by_steps;
}

// Moves the cursor from where it stands to `place`, on the rows drawn.
void move_to(drawn_line& drawn, screen_place place) {
  const screen_place from = drawn.cursor;
  if (place.row < from.row) drawn.output += csi(from.row - place.row, 'A');
  if (place.row > from.row) drawn.output += csi(place.row - from.row, 'B');
  if (place.column < from.column) {
    drawn.output += back_to(from.column - place.column, place.column);
  } else if (place.column > from.column) {
    drawn.output +=
        csi(static_cast<std::size_t>(place.column - from.column), 'C');
  }
  drawn.cursor = place;
}

// Where a row just filled to its last column leaves the cursor: waiting to
// wrap, which a space does (starting the next row as part of the same line);
// a carriage return then takes it to that row's start.
void finish_row(drawn_line& drawn, screen_place& place) {
  if (place.column < drawn.columns) return;
  drawn.output += " \r";
  place = {place.row + 1, 0};
}

// Where the text drawn stands after its first `at` bytes, as lay_out places
// the cursor there (before the spaces that fill a row when the cluster at
// `at` is too wide for it): from the nearest place known, the line's start,
// the cursor or the line's end.
screen_place place_of(const drawn_line& drawn, std::size_t at) {
  const std::string_view text = drawn.text;
  if (at == text.size()) return drawn.end;
  if (at == drawn.at) return drawn.cursor;
  if (at < drawn.at && cluster_start(text, drawn.at) == at) {
    // One cluster back, on the cursor's row; not at the row's start, where
    // the place may be before the spaces that filled the row above.
    const int width = text_width(text.substr(at, drawn.at - at));
    if (drawn.cursor.column > width) {
      return {drawn.cursor.row, drawn.cursor.column - width};
    }
  }
  if (at > drawn.at) {
    return place_after(text.substr(drawn.at, at - drawn.at), drawn.columns,
                       drawn.cursor);
  }
  return place_after(text.substr(0, at), drawn.columns, drawn.prompt_end);
}

bool is_cluster_boundary(std::string_view text, std::size_t at) {
  return at == 0 || at >= text.size() ||
         cluster_end(text, cluster_start(text, at)) == at;
}

// Whether a cluster that takes no columns starts at `at` of `text`: a mark
// that a terminal draws on the character before it.
bool is_mark_at(std::string_view text, std::size_t at) {
  return at < text.size() &&
         text_width(text.substr(at, cluster_end(text, at) - at)) == 0;
}

// Where drawing again must start for the text after `from` to change: at a
// cluster whole in both the old text and the new, and not at a mark in
// either, whose character before it must be drawn again with it or without.
std::size_t redraw_start(std::string_view old_text, std::string_view text,
                         std::size_t from) {
  while (from > 0 && (!is_cluster_boundary(text, from) ||
                      !is_cluster_boundary(old_text, from) ||
                      is_mark_at(text, from) || is_mark_at(old_text, from))) {
    from = cluster_start(text, from);
  }
  return from;
}

// Draws line.text from its byte `from` on, from `place`, where the cursor
// stands (perhaps waiting to wrap), over what was drawn from there; erases
// what the old line had beyond the new one's end, and puts the cursor where
// the line has it.
void draw_from(drawn_line& drawn, const edited_line& line, std::size_t from,
               screen_place place) {
  const std::string_view text = line.text;
  screen_place at_cursor = drawn.prompt_end;
  const std::size_t cursor =
      line.cursor >= from ? line.cursor - from : std::string_view::npos;
  lay_out(text.substr(from), drawn.columns, drawn.output, place, cursor,
          &at_cursor);
  finish_row(drawn, place);
  drawn.cursor = place;
  if (is_after(drawn.end, place)) {
    drawn.output += drawn.end.row == place.row ? "\x1b[K" : "\x1b[J";
  }
  drawn.end = place;
  drawn.text.replace(from, std::string::npos, text.substr(from));
  if (cursor == std::string_view::npos) {
    drawn.at = drawn.text.size();
    at_cursor = place_of(drawn, line.cursor);
  }
  move_to(drawn, at_cursor);
  drawn.at = line.cursor;
}

// Draws drawn.prompt and `line` whole, as draw_prompt_and_line.
void draw_whole(drawn_line& drawn, const edited_line& line, bool fresh,
                std::size_t shown = 0) {
  const std::string_view prompt = drawn.prompt;
  screen_place place;
  if (fresh) {
    // Where what is shown already left the cursor: laid out, not written.
    std::string written;
    lay_out(prompt.substr(0, shown), drawn.columns, written, place);
    drawn.cursor = place;
  } else {
    shown = 0;
    move_to(drawn, {});
    drawn.output += "\x1b[J";
  }
  lay_out(prompt.substr(shown), drawn.columns, drawn.output, place);
  finish_row(drawn, place);  // the line starts where an edit redraws it from
  drawn.prompt_end = place;
  drawn.text.clear();
  drawn.end = drawn.prompt_end;
  drawn.at = 0;
  draw_from(drawn, line, 0, place);
}

// The cells from the start of the prompt's first row to the cursor.
std::size_t cells_to_cursor(const drawn_line& drawn) {
  return drawn.cursor.row * static_cast<std::size_t>(drawn.columns) +
         static_cast<std::size_t>(drawn.cursor.column);
}

}  // namespace

void draw_prompt_and_line(drawn_line& drawn, std::string_view prompt,
                          const edited_line& line, bool fresh,
                          std::size_t shown) {
  drawn.prompt.assign(prompt);
  draw_whole(drawn, line, fresh, std::min(shown, prompt.size()));
}

void draw_changes(drawn_line& drawn, const edited_line& line,
                  std::size_t unchanged) {
  const std::string_view text = line.text;
  const std::size_t from = redraw_start(
      drawn.text, text, std::min({unchanged, drawn.text.size(), text.size()}));
  if (text.size() == drawn.text.size() &&
      text.substr(from) == std::string_view(drawn.text).substr(from)) {
    move_to(drawn, place_of(drawn, line.cursor));
    drawn.at = line.cursor;
    return;
  }
  if (from == 0 && is_mark_at(drawn.text, 0)) {
    draw_whole(drawn, line, false);
    return;
  }
  move_to(drawn, place_of(drawn, from));
  draw_from(drawn, line, from, drawn.cursor);
}

void move_below_line(drawn_line& drawn) {
  const screen_place end = drawn.end;
  if (end.row > drawn.cursor.row) {
    drawn.output += csi(end.row - drawn.cursor.row, 'B');
  }
  // A line that ends at a row's start has that row to itself already. A
  // line feed is written as CR LF (the output's ONLCR is on).
  drawn.output += end.column == 0 && end.row > 0 ? "\r" : "\n";
  drawn.cursor = {};
}

bool resize_needs_cursor_column(const drawn_line& drawn, int columns) {
  return cells_to_cursor(drawn) / static_cast<std::size_t>(columns) !=
         drawn.cursor.row;
}

void resize_drawn_line(drawn_line& drawn, int columns, int reported_column) {
  const std::size_t cells = cells_to_cursor(drawn);
  const auto width = static_cast<std::size_t>(columns);
  const int kept_column = std::min(drawn.cursor.column, columns - 1);
  const bool rewraps = reported_column == static_cast<int>(cells % width) &&
                       reported_column != kept_column;
  if (rewraps) {
    drawn.cursor = {cells / width, static_cast<int>(cells % width)};
  } else {
    drawn.cursor.column = kept_column;
  }
  drawn.columns = columns;
}
