#include "platform/screens/terminal/terminal_picture_layout.h"

#include <algorithm>
#include <cstddef>

#include "platform/screens/screen_area.h"
#include "platform/screens/screen_sampling.h"

namespace egaview {

namespace {

// A cell is about twice as tall as it is wide where the terminal does not
// tell its cell size.
constexpr PixelExtent usual_cell_size{1, 2};

// kitty places an image at any pixel offset within a cell and does not
// scroll for it.
PicturePlacement place_kitty(const TerminalGeometry& geometry, PixelExtent cell) {
  const ScreenArea area =
      screen_area_for_output(geometry.columns * cell.width_px, geometry.rows * cell.height_px);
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
  const int room_width_px = geometry.columns * cell.width_px;
  const int room_height_px = (geometry.rows - 1) * cell.height_px;
  const ScreenArea area = screen_area_for_output(std::min(room_width_px, sixel_max_size_px),
                                                 std::min(room_height_px, sixel_max_size_px));
  return {(room_height_px - area.height_px) / 2 / cell.height_px + 1,
          (room_width_px - area.width_px) / 2 / cell.width_px + 1,
          0,
          0,
          area.width_px,
          area.height_px};
}

// Whole cells, as many rows as fit with the columns for 4:3 of the cells'
// shape, centred.
PicturePlacement place_symbols(const TerminalGeometry& geometry, PixelExtent cell) {
  const auto columns_for_rows = [&](int rows) {
    return (rows * cell.height_px * 4 + cell.width_px * 3 / 2) / (cell.width_px * 3);
  };
  int rows = geometry.rows;
  int columns = columns_for_rows(rows);
  if (columns > geometry.columns) {
    columns = geometry.columns;
    rows = (columns * cell.width_px * 3 + cell.height_px * 2) / (cell.height_px * 4);
  }
  return {(geometry.rows - rows) / 2 + 1, (geometry.columns - columns) / 2 + 1, 0, 0, columns, rows * 2};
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
  ScaledPicture picture{width, height, std::vector<std::uint8_t>(static_cast<std::size_t>(width * height))};
  const ColumnSpans spans = column_spans(width);
  draw_sampled_rows(
      width, height, [&](int r) { return picture.codes.data() + static_cast<std::ptrdiff_t>(r) * width; },
      [&](int y, std::uint8_t* out) {
        stretch_row(&frame.pixels[static_cast<std::size_t>(y) * screen_width_px], spans, out);
      });
  return picture;
}

}  // namespace egaview
