/*
 * Tracks the cursor, decides where lines break and when rows scroll, and passes each result to the
 * surface.
 */
#include "platform/services/text_layout.h"

namespace egaview {

TextLayout::TextLayout(int columns, int scroll_rows, TextSurface* surface)
    : columns_(columns), scroll_rows_(scroll_rows), surface_(surface) {}

void TextLayout::print(std::string_view item) {
  const int columns_left = columns_ - column_ + 1;
  // With 40 columns and the cursor at 38, three characters still fit; four start a new line.
  if (column_ > 1 && static_cast<long>(item.size()) > columns_left) line_end();
  for (const char c : item) {
    // A row filled exactly goes on at the next row only when more text comes.
    if (column_ > columns_) line_end();
    surface_->put_char(row_, column_, c);
    ++column_;
  }
}

void TextLayout::line_end() {
  column_ = 1;
  // A cursor placed below the region stays on its row, yet the surface is told to scroll.
  const bool scrolled = row_ >= scroll_rows_;
  if (!scrolled) ++row_;
  surface_->line_end(scrolled);
}

void TextLayout::set_cursor(int row, int column) {
  row_ = row;
  column_ = column;
  surface_->move_cursor(row, column);
}

void TextLayout::clear() {
  row_ = 1;
  column_ = 1;
  surface_->clear();
}

void TextLayout::assume_cursor(int row, int column) {
  row_ = row;
  column_ = column;
}

}  // namespace egaview
