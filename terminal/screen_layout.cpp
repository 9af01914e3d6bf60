// Laying out text in rows of a terminal's width.
#include "terminal/screen_layout.h"

#include "text/unicode.h"

namespace {

// A Tab counts as the two columns of its shown "^I", not as a jump to the terminal's next tab
// stop.
int width_of_cluster(std::string_view cluster) {
  return cluster == "\t" ? shown_tab_width : cluster_width(cluster);
}

// A place at the end of a full row is the start of the next one.
screen_place normalized(screen_place place, int columns) {
  if (place.column >= columns) return {place.row + 1, 0};
  return place;
}

// lay_out, its bytes appended to `out` unless it is null.
void lay_out_into(std::string_view text, int columns, std::string* out,
                  screen_place& place, std::size_t cursor,
                  screen_place* at_cursor) {
  for (std::size_t at = 0; at < text.size();) {
    // The offset is only matched at cluster starts, so a cursor inside a cluster never sets
    // at_cursor.
    if (at == cursor && at_cursor != nullptr) {
      *at_cursor = normalized(place, columns);
    }
    const std::size_t end = cluster_end(text, at);
    const std::string_view cluster = text.substr(at, end - at);
    const int width = width_of_cluster(cluster);
    // With 10 columns and place at column 9, a two-column cluster gives 9 + 2 > 10: one space
    // fills column 9 and the cluster starts the next row at column 0.
    if (place.column + width > columns) {
      // A row filled exactly (column equal to columns) needs no padding.
      if (place.column < columns && out != nullptr) {
        out->append(static_cast<std::size_t>(columns - place.column), ' ');
      }
      place = {place.row + 1, 0};
    }
    if (out != nullptr) *out += cluster == "\t" ? shown_tab : cluster;
    place.column += width;
    at = end;
  }
  // A cursor at the end of the text lies past every cluster, so it is checked after the loop.
  if (cursor == text.size() && at_cursor != nullptr) {
    *at_cursor = normalized(place, columns);
  }
}

}  // namespace

void lay_out(std::string_view text, int columns, std::string& out,
             screen_place& place, std::size_t cursor, screen_place* at_cursor) {
  lay_out_into(text, columns, &out, place, cursor, at_cursor);
}

screen_place place_after(std::string_view text, int columns,
                         screen_place place) {
  // With npos as cursor and no output, this only measures.
  lay_out_into(text, columns, nullptr, place, std::string_view::npos, nullptr);
  return normalized(place, columns);
}

bool is_after(screen_place a, screen_place b) {
  return a.row > b.row || (a.row == b.row && a.column > b.column);
}

// Rows are not wrapped here: the widths of all clusters are summed.
int text_width(std::string_view text) {
  int width = 0;
  for (std::size_t at = 0; at < text.size();) {
    const std::size_t end = cluster_end(text, at);
    width += width_of_cluster(text.substr(at, end - at));
    at = end;
  }
  return width;
}
