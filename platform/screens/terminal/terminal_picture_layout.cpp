#include "platform/screens/terminal/terminal_picture_layout.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "platform/screens/screen_area.h"
#include "platform/screens/screen_sampling.h"

namespace egaview {

namespace {

// A cell is about twice as tall as it is wide where the terminal does not
// tell its cell size.
constexpr PixelExtent usual_cell_size{1, 2};

// The pixels that cells of cell_px take, at most a text area's side.
int room_px(int cells, int cell_px) {
  return static_cast<int>(
      std::min<std::int64_t>(std::int64_t{cells} * cell_px, std::int64_t{max_text_area_side_px}));
}

// The largest 4:3 area in the room that is no larger than limit, centred in
// the room.
ScreenArea centred_area(int room_width_px, int room_height_px, PixelExtent limit) {
  ScreenArea area = screen_area_for_output(std::min(room_width_px, limit.width_px),
                                           std::min(room_height_px, limit.height_px));
  area.x = (room_width_px - area.width_px) / 2;
  area.y = (room_height_px - area.height_px) / 2;
  return area;
}

// kitty places an image at any pixel offset within a cell and does not
// scroll for it.
PicturePlacement place_kitty(const TerminalGeometry& geometry, PixelExtent cell) {
  const ScreenArea area = centred_area(room_px(geometry.columns, cell.width_px),
                                       room_px(geometry.rows, cell.height_px), max_picture_size);
  return {area.y / cell.height_px + 1,
          area.x / cell.width_px + 1,
          area.x % cell.width_px,
          area.y % cell.height_px,
          area.width_px,
          area.height_px};
}

// A sixel image starts at a cell's corner, and one that reaches the last row
// scrolls the screen: it stays above the last row.
PicturePlacement place_sixel(const TerminalGeometry& geometry, PixelExtent cell) {
  const ScreenArea area =
      centred_area(room_px(geometry.columns, cell.width_px), room_px(geometry.rows - 1, cell.height_px),
                   {sixel_max_size_px, sixel_max_size_px});
  return {area.y / cell.height_px + 1, area.x / cell.width_px + 1, 0, 0, area.width_px, area.height_px};
}

// Whole cells, as many rows as fit with the columns for 4:3 of the cells'
// shape, centred; at most max_symbol_columns x max_symbol_rows.
PicturePlacement place_symbols(const TerminalGeometry& geometry, PixelExtent cell) {
  const std::int64_t cell_width_px = cell.width_px;
  const std::int64_t cell_height_px = cell.height_px;
  const std::int64_t room_columns = std::min(geometry.columns, max_symbol_columns);
  const std::int64_t room_rows = std::min(geometry.rows, max_symbol_rows);
  std::int64_t rows = room_rows;
  std::int64_t columns = (rows * cell_height_px * 4 + cell_width_px * 3 / 2) / (cell_width_px * 3);
  if (columns > room_columns) {
    columns = room_columns;
    rows = (columns * cell_width_px * 3 + cell_height_px * 2) / (cell_height_px * 4);
  }
  rows = std::min(rows, room_rows);
  // A grid beyond the bound always has room for a cell.
  if (geometry.columns > max_symbol_columns || geometry.rows > max_symbol_rows) {
    columns = std::max<std::int64_t>(columns, 1);
    rows = std::max<std::int64_t>(rows, 1);
  }
  const int shown_columns = static_cast<int>(columns);
  const int shown_rows = static_cast<int>(rows);
  return {(geometry.rows - shown_rows) / 2 + 1,
          (geometry.columns - shown_columns) / 2 + 1,
          0,
          0,
          shown_columns,
          shown_rows * 2};
}

}  // namespace
std::optional<PicturePlacement> place_picture(PictureProtocol protocol, const TerminalGeometry& geometry) {
  if (geometry.columns < 1 || geometry.rows < 1) return std::nullopt;
  if (protocol != PictureProtocol::symbols && !geometry.cell_size) return std::nullopt;
  PicturePlacement placement;
  switch (protocol) {
    case PictureProtocol::kitty: placement = place_kitty(geometry, *geometry.cell_size); break;
    case PictureProtocol::sixel:
      if (geometry.rows < 2) return std::nullopt;
      placement = place_sixel(geometry, *geometry.cell_size);
      break;
    case PictureProtocol::symbols:
      placement = place_symbols(geometry, geometry.cell_size.value_or(usual_cell_size));
      break;
  }
  if (placement.width < 1 || placement.height < 1) return std::nullopt;
  return placement;
}

ScaledPicture scale_picture(const Framebuffer& frame, int width, int height) {
  ScaledPicture picture{
      width, height,
      std::vector<std::uint8_t>(static_cast<std::size_t>(width) * static_cast<std::size_t>(height))};
  const ColumnSpans spans = column_spans(width);
  draw_sampled_rows(
      width, height, [&](int r) { return picture.codes.data() + static_cast<std::ptrdiff_t>(r) * width; },
      [&](int y, std::uint8_t* out) {
        stretch_row(&frame.pixels[static_cast<std::size_t>(y) * screen_width_px], spans, out);
      });
  return picture;
}

}  // namespace egaview
