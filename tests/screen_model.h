// A terminal screen as xterm keeps one, for the bytes the line editor draws
// (terminal/line_drawing.h), so that unit tests can compare screens: text
// in cells by grapheme cluster (a wide one takes two, a mark goes with the
// character before it), rows wrapped at the last column where the cursor
// waits to wrap, CR, LF (as CR LF), BS, cursor up, down, forward and back,
// erase to the end of the row and of the screen, reverse video on and off.
// Anything else, a motion while the cursor waits to wrap (terminals disagree
// where it goes) and a motion off the screen are faults, noted in `fault`.
#ifndef CARDSTOW_TESTS_SCREEN_MODEL_H_
#define CARDSTOW_TESTS_SCREEN_MODEL_H_

#include <string>
#include <string_view>
#include <vector>

#include "text/unicode.h"

struct screen_model {
  struct cell {
    std::string text = " ";  // empty: the right half of a wide character
    bool reverse = false;
    bool operator==(const cell&) const = default;
  };
  static constexpr int rows = 24;
  int columns;
  std::vector<std::vector<cell>> cells;
  int row = 0, column = 0;
  bool waiting = false;  // at the last column, waiting to wrap
  bool reverse = false;
  std::string fault;

  explicit screen_model(int width)
      : columns(width),
        cells(rows, std::vector<cell>(static_cast<std::size_t>(width))) {}

  cell& at(int r, int c) {
    return cells[static_cast<std::size_t>(r)][static_cast<std::size_t>(c)];
  }

  // Blanks the cell at `c` of the cursor's row and the other half of a wide
  // character it holds part of.
  void blank(int c) {
    if (at(row, c).text.empty() && c > 0) at(row, c - 1) = {};
    if (c + 1 < columns && at(row, c + 1).text.empty()) at(row, c + 1) = {};
    at(row, c) = {};
  }

  void put(std::string_view cluster) {
    const int width = cluster_width(cluster);
    if (width == 0) {  // with the character before it
      const int c = waiting ? column : column - 1;
      if (c >= 0) at(row, c).text += cluster;
      return;
    }
    if (waiting || column + width > columns) {
      waiting = false;
      column = 0;
      if (++row >= rows) fault = "wrapped off the screen";
      if (row >= rows) row = rows - 1;
    }
    for (int c = column; c < column + width; ++c) blank(c);
    at(row, column) = {std::string(cluster), reverse};
    if (width == 2) at(row, column + 1) = {"", reverse};
    column += width;
    if (column == columns) {
      column = columns - 1;
      waiting = true;
    }
  }

  void erase(bool below) {
    for (int c = column; c < columns; ++c) blank(c);
    for (int r = row + 1; below && r < rows; ++r) {
      cells[static_cast<std::size_t>(r)].assign(
          static_cast<std::size_t>(columns), cell{});
    }
  }

  void move(int rows_by, int columns_by) {
    if (waiting) fault = "cursor moved while waiting to wrap";
    row += rows_by;
    column += columns_by;
    if (row < 0 || row >= rows || column < 0 || column >= columns) {
      fault = "cursor moved off the screen";
    }
    row = std::min(std::max(row, 0), rows - 1);
    column = std::min(std::max(column, 0), columns - 1);
  }

  // Takes the CSI `parameter` `command`.
  void control(const std::string& parameter, char command) {
    const int count = parameter.empty() ? 1 : std::stoi(parameter);
    if (command == 'A') return move(-count, 0);
    if (command == 'B') return move(count, 0);
    if (command == 'C') return move(0, count);
    if (command == 'D') return move(0, -count);
    if (command == 'm' && (parameter == "7" || parameter == "27")) {
      reverse = parameter == "7";
      return;
    }
    if ((command == 'K' || command == 'J') && parameter.empty() && !waiting) {
      return erase(command == 'J');
    }
    fault = "unexpected ESC [" + parameter + command;
  }

  void feed(std::string_view bytes) {
    for (std::size_t i = 0; i < bytes.size();) {
      const char byte = bytes[i];
      if (byte == '\x1b' && i + 1 < bytes.size() && bytes[i + 1] == '[') {
        std::size_t end = i + 2;
        while (end < bytes.size() && (bytes[end] < 0x40 || bytes[end] > 0x7e)) {
          ++end;
        }
        control(std::string(bytes.substr(i + 2, end - i - 2)), bytes[end]);
        i = end + 1;
      } else if (byte == '\r') {
        column = 0;
        waiting = false;
        ++i;
      } else if (byte == '\n') {  // as the output's ONLCR writes it
        column = 0;
        waiting = false;
        if (++row >= rows) fault = "line feed off the screen";
        row = std::min(row, rows - 1);
        ++i;
      } else if (byte == '\b') {
        move(0, -1);
        ++i;
      } else if (static_cast<unsigned char>(byte) < 0x20 || byte == 0x7f) {
        fault = "unexpected control " + std::to_string(byte);
        ++i;
      } else {
        std::size_t end = i;
        while (end < bytes.size() && bytes[end] != '\x1b' &&
               (static_cast<unsigned char>(bytes[end]) >= 0x20)) {
          ++end;
        }
        const std::string_view text = bytes.substr(i, end - i);
        for (std::size_t at = 0; at < text.size();) {
          const std::size_t next = cluster_end(text, at);
          put(text.substr(at, next - at));
          at = next;
        }
        i = end;
      }
    }
  }

  // Whether both show the same, the cursor in the same place, and found the
  // same faults.
  bool operator==(const screen_model&) const = default;

  // The rows that hold anything, one a line, trailing blanks dropped, then
  // where the cursor stands.
  std::string shown() const {
    std::string out;
    for (const auto& line : cells) {
      std::string text;
      for (const cell& c : line)
        text += c.reverse ? "[" + c.text + "]" : c.text;
      out += text.substr(0, text.find_last_not_of(' ') + 1) + "\n";
    }
    while (out.size() >= 2 && out.ends_with("\n\n")) out.pop_back();
    return out + "cursor " + std::to_string(row) + "," +
           std::to_string(column) + (waiting ? " waiting" : "");
  }
};

#endif  // CARDSTOW_TESTS_SCREEN_MODEL_H_
