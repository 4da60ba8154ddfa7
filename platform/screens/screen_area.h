// Where the 320 x 200 screen goes in a window. An EGA monitor stretched the
// screen to 4:3, so the screen fills the largest 4:3 area of the window,
// centred, and each screen row covers output rows in proportion.
#pragma once

#include "platform/services/framebuffer.h"

namespace egaview {

// A rectangle of output pixels; x and y from the window's top-left corner.
struct ScreenArea {
  int x = 0;
  int y = 0;
  int width_px = 0;
  int height_px = 0;

  friend bool operator==(const ScreenArea&, const ScreenArea&) = default;
};

// The largest 4:3 area that fits an output of that size, centred; the rest
// of the output stays black.
constexpr ScreenArea screen_area_for_output(int output_width_px, int output_height_px) {
  ScreenArea area;
  if (output_width_px * 3 >= output_height_px * 4) {
    area.height_px = output_height_px;
    area.width_px = output_height_px * 4 / 3;
  } else {
    area.width_px = output_width_px;
    area.height_px = output_width_px * 3 / 4;
  }
  area.x = (output_width_px - area.width_px) / 2;
  area.y = (output_height_px - area.height_px) / 2;
  return area;
}

// The first row of an area area_height_px tall, counted from the area's top,
// that shows screen row screen_row: output row r shows screen row
// floor(r * 200 / area_height_px). Screen row 200 gives the area's height, so
// screen row y covers the rows from area_row_top(y) up to area_row_top(y + 1).
constexpr int area_row_top(int screen_row, int area_height_px) {
  return (screen_row * area_height_px + screen_height_px - 1) / screen_height_px;
}

// The same for columns: output column c of an area area_width_px wide shows
// screen column floor(c * 320 / area_width_px), so screen column x covers
// the columns from area_column_left(x) up to area_column_left(x + 1).
constexpr int area_column_left(int screen_column, int area_width_px) {
  return (screen_column * area_width_px + screen_width_px - 1) / screen_width_px;
}

}  // namespace egaview
