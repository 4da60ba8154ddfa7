// Where the contact sheet puts each picture's tile, and how a picture shrinks
// to its thumbnail.
#pragma once

#include <cstddef>
#include <vector>

namespace egaview::egaarc {

// A tile: its label (the picture's index) in the 8 x 8 font at the top left,
// and below it a box of half the screen's size for the thumbnail.
inline constexpr int tile_margin_px = 4;
inline constexpr int label_height_px = 8;
inline constexpr int thumbnail_box_width_px = 160;
inline constexpr int thumbnail_box_height_px = 100;
inline constexpr int tile_width_px = tile_margin_px + thumbnail_box_width_px + tile_margin_px;
inline constexpr int thumbnail_top_px = tile_margin_px + label_height_px + tile_margin_px;
inline constexpr int tile_height_px = thumbnail_top_px + thumbnail_box_height_px + tile_margin_px;

// A picture at half size, like the screen in its box; a larger one shrinks
// further until it fits. Each thumbnail pixel is one pixel of the picture.
class Thumbnail {
 public:
  // width and height of the picture, 1 or more.
  Thumbnail(int width, int height);

  int width_px() const { return width_px_; }
  int height_px() const { return height_px_; }

  // The thumbnail column that shows picture column x, or -1 when none does;
  // the same for rows.
  int column_for(int x) const { return column_for_[static_cast<std::size_t>(x)]; }
  int row_for(int y) const { return row_for_[static_cast<std::size_t>(y)]; }

 private:
  int width_px_ = 0;
  int height_px_ = 0;
  std::vector<int> column_for_;
  std::vector<int> row_for_;
};

}  // namespace egaview::egaarc
