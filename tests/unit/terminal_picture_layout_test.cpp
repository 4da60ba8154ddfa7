// Where the screen goes in a terminal: the sizes of the terminals in use,
// each protocol's rules (kitty's pixel offsets, sixel's cell corners and
// free last row and size limit, symbols' whole cells), and the sampling.
#include "platform/screens/terminal/terminal_picture_layout.h"

#include <gtest/gtest.h>

#include <vector>

namespace egaview {
namespace {

struct PlacementCase {
  const char* terminal;
  PictureProtocol protocol;
  TerminalGeometry geometry;
  PicturePlacement expected;
};

TEST(TerminalPictureLayout, LargestCentred43AreaForEachProtocol) {
  const std::vector<PlacementCase> cases = {
      // 900 x 700: 900 x 675, 12 pixels down, that is cell row 1 at 12 px.
      {"kitty 100 x 35 of 9 x 20",
       PictureProtocol::kitty,
       {100, 35, PixelExtent{9, 20}},
       {1, 1, 0, 12, 900, 675}},
      // 900 x 400: 533 x 400 at x 183 = column 21 + 3 px.
      {"kitty wide", PictureProtocol::kitty, {100, 20, PixelExtent{9, 20}}, {1, 21, 3, 0, 533, 400}},
      // 780 x 637 above the last row: 780 x 585, 26 px down = row 3.
      {"xterm 130 x 50 of 6 x 13",
       PictureProtocol::sixel,
       {130, 50, PixelExtent{6, 13}},
       {3, 1, 0, 0, 780, 585}},
      // 2000 x 1580: at most 1000 x 1000, so 1000 x 750, centred in cells.
      {"sixel limit", PictureProtocol::sixel, {200, 80, PixelExtent{10, 20}}, {21, 51, 0, 0, 1000, 750}},
      // 25 rows of 1:2 cells give 67 columns: 4:3 of 67 x 50 squares.
      {"tmux 80 x 25", PictureProtocol::symbols, {80, 25, std::nullopt}, {1, 7, 0, 0, 67, 50}},
      // 40 columns allow 15 rows (40 x 30 half-cell pixels).
      {"narrow", PictureProtocol::symbols, {40, 25, std::nullopt}, {6, 1, 0, 0, 40, 30}},
      // Cells of 9 x 20 are narrower than 1:2: 104 columns for 35 rows.
      {"symbols with a known cell",
       PictureProtocol::symbols,
       {120, 35, PixelExtent{9, 20}},
       {1, 9, 0, 0, 104, 70}},
  };
  for (const PlacementCase& placement : cases) {
    SCOPED_TRACE(placement.terminal);
    EXPECT_EQ(place_picture(placement.protocol, placement.geometry), placement.expected);
  }
}

TEST(TerminalPictureLayout, NothingWithoutACellSizeOrRoom) {
  EXPECT_FALSE(place_picture(PictureProtocol::kitty, {80, 24, std::nullopt}));
  EXPECT_FALSE(place_picture(PictureProtocol::sixel, {80, 24, std::nullopt}));
  EXPECT_FALSE(place_picture(PictureProtocol::sixel, {80, 1, PixelExtent{9, 20}}));
  EXPECT_FALSE(place_picture(PictureProtocol::symbols, {1, 1, std::nullopt}));
  EXPECT_TRUE(place_picture(PictureProtocol::symbols, {2, 1, std::nullopt}));
}

// Figures as large as their bounds let them be: the picture stays within the
// text area and the largest picture, and is as large as those allow.
TEST(TerminalPictureLayout, TheLargestFiguresGiveTheLargestSanePicture) {
  const PixelExtent largest_cell{max_cell_side_px, max_cell_side_px};
  const std::vector<PlacementCase> cases = {
      // 32768 x 32768 of room: 4096 x 3072 centred at 14336, 14848.
      {"kitty, the largest grid of the largest cells",
       PictureProtocol::kitty,
       {max_grid_side_cells, max_grid_side_cells, largest_cell},
       {15, 15, 0, 512, 4096, 3072}},
      // 80 x 24 cells of 1024: 81920 x 24576 taken as 32768 x 24576.
      {"kitty, 80 x 24 of the largest cells",
       PictureProtocol::kitty,
       {80, 24, largest_cell},
       {11, 15, 0, 512, 4096, 3072}},
      {"sixel, the largest grid of the largest cells",
       PictureProtocol::sixel,
       {max_grid_side_cells, max_grid_side_cells, largest_cell},
       {16, 16, 0, 0, 1000, 750}},
      // Symbols take at most 640 x 200 cells, twice the screen's columns
      // and rows (rows of two pixels): 200 rows of 1:2 cells give 533
      // columns, centred.
      {"symbols, the largest grid",
       PictureProtocol::symbols,
       {max_grid_side_cells, max_grid_side_cells, std::nullopt},
       {1949, 1782, 0, 0, 533, 400}},
      // 200 rows of cells 1024 times wider than tall would take no column:
      // they take one.
      {"symbols, the largest grid of flat cells",
       PictureProtocol::symbols,
       {max_grid_side_cells, max_grid_side_cells, PixelExtent{max_cell_side_px, 1}},
       {1949, 2048, 0, 0, 1, 400}},
      // 640 columns of cells 1024 times taller than wide take one row.
      {"symbols, the largest grid of tall cells",
       PictureProtocol::symbols,
       {max_grid_side_cells, max_grid_side_cells, PixelExtent{1, max_cell_side_px}},
       {2048, 1729, 0, 0, 640, 2}},
      // Room for more than 640 x 200 cells of 1:2: 200 rows, 533 columns.
      {"symbols, a terminal of 1000 x 300 cells",
       PictureProtocol::symbols,
       {1000, 300, std::nullopt},
       {51, 234, 0, 0, 533, 400}},
  };
  for (const PlacementCase& placement : cases) {
    SCOPED_TRACE(placement.terminal);
    const std::optional<PicturePlacement> placed = place_picture(placement.protocol, placement.geometry);
    EXPECT_EQ(placed, placement.expected);
    ASSERT_TRUE(placed);
    EXPECT_EQ(scale_picture(Framebuffer{}, placed->width, placed->height).codes.size(),
              static_cast<std::size_t>(placed->width) * static_cast<std::size_t>(placed->height));
  }
}

TEST(TerminalPictureLayout, SamplesNearestNeighbour) {
  Framebuffer frame;
  for (int y = 0; y < screen_height_px; ++y) {
    for (int x = 0; x < screen_width_px; ++x)
      frame.pixels[static_cast<std::size_t>(y * screen_width_px + x)] =
          static_cast<std::uint8_t>((x + 3 * y) % 16);
  }
  const ScaledPicture doubled = scale_picture(frame, 640, 480);
  ASSERT_EQ(doubled.codes.size(), 640u * 480u);
  for (const auto& [c, r] :
       std::vector<std::pair<int, int>>{{0, 0}, {1, 1}, {639, 479}, {321, 241}, {100, 5}}) {
    EXPECT_EQ(doubled.at(c, r), frame.get_pixel(c / 2, r * 200 / 480)) << c << ", " << r;
  }
  const ScaledPicture small = scale_picture(frame, 3, 2);
  EXPECT_EQ(small.codes, (std::vector<std::uint8_t>{frame.get_pixel(0, 0), frame.get_pixel(106, 0),
                                                    frame.get_pixel(213, 0), frame.get_pixel(0, 100),
                                                    frame.get_pixel(106, 100), frame.get_pixel(213, 100)}));
}

}  // namespace
}  // namespace egaview
