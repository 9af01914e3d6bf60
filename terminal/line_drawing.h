// How the line editor draws a prompt and the line being edited on a
// terminal: the bytes to write (ECMA-48 cursor motion and erasure), kept
// apart from writing them. Rows are counted from the prompt's first row.
//
// Rows wrap as the terminal wraps them: text goes on past a row's last
// column by itself, never after a line feed, so that a terminal that
// rewraps its rows on a resize (tmux) keeps the rows of a line one line. A
// row filled to its last column leaves the terminal's cursor waiting there
// to wrap; the drawing then writes a space, which starts the next row, and
// a carriage return, so that the cursor stands at that row's start, where
// every terminal agrees it is.
#ifndef CARDSTOW_TERMINAL_LINE_DRAWING_H_
#define CARDSTOW_TERMINAL_LINE_DRAWING_H_

#include <cstddef>
#include <string>
#include <string_view>

#include "terminal/line_editing.h"
#include "terminal/screen_layout.h"

// What the screen shows, as drawn, and what is drawn but not yet written.
// Every place is one a cluster can start at: never past a row's last
// column.
struct drawn_line {
  int columns = 80;         // the width it was drawn at
  std::string prompt;       // the prompt drawn before the line
  screen_place prompt_end;  // where the line starts
  std::string text;         // the line as drawn
  screen_place end;         // where the line ends: the place after it
  std::size_t at = 0;       // the byte of `text` the cursor stands at
  screen_place cursor;      // where the terminal's cursor stands
  std::string output;       // the bytes that draw it, to be written out
};

// Draws `prompt` and `line` whole, the cursor where the line has it: from
// where the cursor stands when `fresh` (the start of a row, unless the first
// `shown` bytes of `prompt` are on the screen already from the start of the
// cursor's row, where they leave it), else from the prompt's first row,
// erasing all below it first.
void draw_prompt_and_line(drawn_line& drawn, std::string_view prompt,
                          const edited_line& line, bool fresh,
                          std::size_t shown = 0);

// Draws what changed from what is drawn to `line`, whose first `unchanged`
// bytes are as drawn: the cursor's motion alone when the text is the same;
// else the cells from the first cluster that changed to the end of the line,
// what the old line had beyond its new end erased, and the cursor's motion
// back. A character typed at the end is written alone. A mark that the old
// line started with, drawn on the prompt's last character, takes the prompt
// with it: both are drawn again.
void draw_changes(drawn_line& drawn, const edited_line& line,
                  std::size_t unchanged);

// Moves the cursor below the whole line, to the start of the row after its
// last row, as readline does before a stop, an ending signal or the line's
// end: what is written next cannot land on the line. The line stays as it
// is on the screen; the next drawing must be a fresh one.
void move_below_line(drawn_line& drawn);

// Whether the row the cursor stands on, once the window changed to
// `columns`, depends on how the terminal takes the change: one that rewraps
// its rows (tmux, most graphical ones) moves the cursor with the text, one
// that does not (xterm) leaves it on its row. Then the terminal must be asked
// where its cursor is (ESC [ 6 n) for resize_drawn_line.
bool resize_needs_cursor_column(const drawn_line& drawn, int columns);

// Takes the window's change to `columns`: drawn.columns and the row of
// drawn.cursor become what they are now, whether the terminal rewraps its
// rows or not, as told by `reported_column`, the column the terminal gave
// for its cursor (from 0). With -1 (not asked, or no answer) it is taken not
// to rewrap, which never erases a line above the answer. The line must then
// be drawn again whole (draw_prompt_and_line, not fresh).
void resize_drawn_line(drawn_line& drawn, int columns, int reported_column);

#endif  // CARDSTOW_TERMINAL_LINE_DRAWING_H_
