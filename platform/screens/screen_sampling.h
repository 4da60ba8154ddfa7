// The one drawing of the 320 x 200 screen onto an area of any size, by
// nearest neighbour: output pixel (c, r) shows screen pixel
// (c * 320 / width, r * 200 / height). The window's scaler and the
// terminal's pictures both draw through it, so that they show the same
// pixels.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstring>

#include "platform/screens/screen_area.h"

namespace egaview {

// Screen column x covers the output columns from spans[x] up to
// spans[x + 1] of an area that wide.
using ColumnSpans = std::array<int, screen_width_px + 1>;

constexpr ColumnSpans column_spans(int area_width_px) {
  ColumnSpans spans{};
  for (std::size_t x = 0; x < spans.size(); ++x)
    spans[x] = area_column_left(static_cast<int>(x), area_width_px);
  return spans;
}

// One output row: each of the row's 320 screen pixels over the columns it
// covers.
template <typename Pixel>
void stretch_row(const Pixel* row, const ColumnSpans& spans, Pixel* out) {
  for (std::size_t x = 0; x < screen_width_px; ++x) std::fill(out + spans[x], out + spans[x + 1], row[x]);
}

// Draws the rows of an area area_width_px x area_height_px: row_at(r) is
// the start of the area's output row r. For each screen row y that covers
// output rows, draw_row(y, out) writes the first of them once; the others
// are copies of it.
template <typename RowAt, typename DrawRow>
void draw_sampled_rows(int area_width_px, int area_height_px, RowAt row_at, DrawRow draw_row) {
  for (int y = 0; y < screen_height_px; ++y) {
    const int top = area_row_top(y, area_height_px);
    const int bottom = area_row_top(y + 1, area_height_px);
    if (top == bottom) continue;
    auto* const first_row = row_at(top);
    draw_row(y, first_row);
    const std::size_t row_bytes = static_cast<std::size_t>(area_width_px) * sizeof(*first_row);
    for (int r = top + 1; r < bottom; ++r) std::memcpy(row_at(r), first_row, row_bytes);
  }
}

}  // namespace egaview
