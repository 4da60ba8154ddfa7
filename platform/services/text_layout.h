// The printing rules of the console, shared by the terminal, plain output and
// the graphics mode's text grid: where each character lands, when a line
// ends early, and when the screen scrolls. A TextSurface carries the result
// out to the device.
#pragma once

#include <string_view>

namespace egaview {

class TextSurface {
 public:
  virtual ~TextSurface() = default;
  // Draws c in the cell at row, column (from 1). Characters arrive in
  // reading order, each right after the previous one unless move_cursor or
  // line_end came between.
  virtual void put_char(int row, int column, char c) = 0;
  // The cursor went to column 1 of the next row; scrolled tells that the
  // rows of the scroll region moved up by one to make room.
  virtual void line_end(bool scrolled) = 0;
  // The cursor was placed at row, column.
  virtual void move_cursor(int row, int column) = 0;
  // The whole screen was cleared and the cursor sent to row 1, column 1.
  virtual void clear() = 0;
};

class TextLayout {
 public:
  // columns: the line width; scroll_rows: the last row of the region that
  // scrolls (rows 1 to scroll_rows).
  TextLayout(int columns, int scroll_rows, TextSurface* surface);

  // Past column 1, an item longer than the columns left ends the line first;
  // text past the last column goes on at the next row.
  void print(std::string_view item);
  // To column 1 of the next row, scrolling on the last row of the region. A
  // row filled exactly moves only once.
  void line_end();
  void set_cursor(int row, int column);
  void clear();
  // Starts at row, column without telling the surface (the terminal's
  // cursor is already there).
  void assume_cursor(int row, int column);

  int row() const { return row_; }
  int column() const { return column_; }

 private:
  int columns_;
  int scroll_rows_;
  TextSurface* surface_;
  int row_ = 1;
  int column_ = 1;  // columns_ + 1 once a row is filled exactly
};

}  // namespace egaview
