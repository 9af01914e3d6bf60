// Names in columns, by the widths the editor draws them with.
#include "terminal/completion_listing.h"

#include <algorithm>

#include "terminal/screen_layout.h"
#include "text/shown_name.h"

std::string in_columns(const std::vector<std::string>& found, int columns) {
  std::vector<std::string> names;
  for (const std::string& name : found) names.push_back(shown_name(name));
  std::size_t widest = 0;
  for (const std::string& name : names) {
    widest = std::max(widest, static_cast<std::size_t>(text_width(name)));
  }
  // Each column is the widest name plus two spaces, and there is at least one column even when a
  // name is wider than `columns`: 10 names at most 8 wide in 30 columns give 30 / 10 = 3 across.
  const std::size_t across = std::max<std::size_t>(
      1, static_cast<std::size_t>(columns) / (widest + 2));
  // Rounded up, those 10 names fill 4 rows; no names give no rows and an empty string.
  const std::size_t rows = (names.size() + across - 1) / across;
  std::string out;
  for (std::size_t row = 0; row < rows; ++row) {
    // Down then across: row 0 takes names 0, 4 and 8.
    for (std::size_t i = row; i < names.size(); i += rows) {
      out += names[i];
      // The last name of a row gets no padding, so no row ends in spaces.
      if (i + rows < names.size()) {
        out.append(widest + 2 - static_cast<std::size_t>(text_width(names[i])),
                   ' ');
      }
    }
    out += "\n";
  }
  return out;
}
