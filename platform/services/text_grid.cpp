/*
 * Draws characters as pixels into a framebuffer owned elsewhere and keeps a matching table of the
 * characters. Drawing, scrolling and clearing update both and set the shared frame_changed_ flag,
 * so text() can read the table without looking at pixels. The grid holds no cursor: each character
 * arrives with its position.
 */
#include "platform/services/text_grid.h"

#include <algorithm>
#include <cstring>
#include <string_view>

#include "platform/services/font8x8.h"

namespace egaview {

namespace {

constexpr int cell_px = 8;
constexpr std::uint8_t text_colour = 15;
constexpr std::uint8_t background_colour = 0;

}  // namespace

void TextGrid::put_char(int row, int column, char c) {
  // The cursor can be set outside the grid; such cells are not drawn.
  if (row < 1 || row > grid_rows || column < 1 || column > grid_columns) return;
  const Glyph& glyph = glyph_for(static_cast<unsigned char>(c));
  // Row 2, column 3 starts at x = 16, y = 8.
  const int left_px = (column - 1) * cell_px;
  const int top_px = (row - 1) * cell_px;
  for (int glyph_row = 0; glyph_row < cell_px; ++glyph_row) {
    std::uint8_t* line =
        &frame_.pixels[static_cast<std::size_t>((top_px + glyph_row) * screen_width_px + left_px)];
    for (int bit = 0; bit < cell_px; ++bit) {
      // The highest bit is the leftmost pixel; clear bits are painted too, which erases the cell's
      // former character.
      line[bit] =
          (glyph[static_cast<std::size_t>(glyph_row)] & (0x80 >> bit)) ? text_colour : background_colour;
    }
  }
  cells_[static_cast<std::size_t>(row - 1)][static_cast<std::size_t>(column - 1)] = c;
  frame_changed_ = true;
}

void TextGrid::line_end(bool scrolled) {
  if (!scrolled) return;
  // Rows 1-24 move up one cell; row 24 is cleared and row 25 stays.
  constexpr std::size_t row_bytes = static_cast<std::size_t>(screen_width_px * cell_px);
  std::uint8_t* pixels = frame_.pixels.data();
  // The 23 rows that move overlap their destination, so memcpy would not do.
  std::memmove(pixels, pixels + row_bytes, row_bytes * (grid_scroll_rows - 1));
  std::fill_n(pixels + row_bytes * (grid_scroll_rows - 1), row_bytes, background_colour);
  // The characters move exactly as the pixels did, or text() would disagree with the screen.
  std::move(cells_.begin() + 1, cells_.begin() + grid_scroll_rows, cells_.begin());
  cells_[grid_scroll_rows - 1].fill(' ');
  frame_changed_ = true;
}

void TextGrid::move_cursor(int, int) {}

void TextGrid::clear() {
  frame_.pixels.fill(background_colour);
  cells_ = blank_cells();
  frame_changed_ = true;
}

std::string TextGrid::text() const {
  std::string text;
  for (const auto& row : cells_) {
    const std::string_view cells(row.data(), row.size());
    const std::size_t end = cells.find_last_not_of(' ');
    // A blank row adds not even a line feed.
    if (end == std::string_view::npos) continue;
    text.append(cells.substr(0, end + 1));
    text += '\n';
  }
  return text;
}

std::array<std::array<char, grid_columns>, grid_rows> TextGrid::blank_cells() {
  std::array<std::array<char, grid_columns>, grid_rows> cells;
  for (auto& row : cells) row.fill(' ');
  return cells;
}

}  // namespace egaview
