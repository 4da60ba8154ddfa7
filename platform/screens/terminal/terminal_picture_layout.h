// Where the 320 x 200 screen goes in a terminal, and at what size: the
// largest 4:3 area that fits, centred, sampled nearest-neighbour as in the
// window. Pixel protocols place it in pixels, symbols in cells, each cell
// showing two pixels one above the other.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "platform/screens/terminal/terminal_answers.h"
#include "platform/services/framebuffer.h"

namespace egaview {

enum class PictureProtocol { kitty, sixel, symbols };

// The terminal's text screen, with its cell size in pixels when known and
// to be trusted.
struct TerminalGeometry {
  int columns = 80;
  int rows = 24;
  std::optional<PixelExtent> cell_size;
};

struct PicturePlacement {
  int row = 1;  // the cell of the picture's top-left corner, from 1
  int column = 1;
  int x_offset_px = 0;  // from that cell's top-left corner (kitty only)
  int y_offset_px = 0;
  int width = 0;   // pixels; for symbols the cell columns
  int height = 0;  // pixels; for symbols twice the cell rows

  friend bool operator==(const PicturePlacement&, const PicturePlacement&) = default;
};

// The largest sixel image the terminals in use take (xterm's limit).
inline constexpr int sixel_max_size_px = 1000;

// The largest picture drawn, whatever room the terminal reports: more than
// the 4:3 of a 4K screen (2880 x 2160). Its colour codes take 12 MiB, and
// kitty's pixels of it less than 100 MiB.
inline constexpr PixelExtent max_picture_size{4096, 3072};

// The most cells the symbols take, whatever room the terminal reports:
// twice the screen's columns and rows (each cell shows two pixels, one
// above the other). More would repeat the same pixels at more cost.
inline constexpr int max_symbol_columns = 2 * screen_width_px;
inline constexpr int max_symbol_rows = screen_height_px;

// The placement for a protocol; nothing when a pixel protocol is asked for
// without a cell size (the caller then shows symbols) or the terminal is too
// small to show anything. The room is the text area, at most
// max_text_area_side_px a side; the picture is at most max_picture_size,
// and symbols at most max_symbol_columns x max_symbol_rows cells.
// The geometry's figures are bounded as terminal_answers.h says.
std::optional<PicturePlacement> place_picture(PictureProtocol protocol, const TerminalGeometry& geometry);

// The screen sampled at width x height (a placement's, so at most
// max_picture_size): pixel (c, r) shows screen pixel (c * 320 / width,
// r * 200 / height).
struct ScaledPicture {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> codes;  // row-major colour codes 0-15

  std::uint8_t at(int x, int y) const {
    return codes[static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x)];
  }
};

ScaledPicture scale_picture(const Framebuffer& frame, int width, int height);

}  // namespace egaview
