// Where the contact sheet puts each picture's tile, how the tiles are cut
// into pages, and how a picture shrinks to its thumbnail.
#pragma once

#include <cstddef>
#include <cstdint>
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

// Each page of a sheet begins with a title line in the same font, above the
// first row of tiles.
inline constexpr int title_height_px = tile_margin_px + label_height_px + tile_margin_px;

// The largest image that image viewers and converters open: ImageMagick as
// Debian sets it up refuses a side of more than 16000 px, and its pixel cache
// takes no more than some 120 million pixels (10752 x 11896 fails, 10752 x
// 9616 opens); feh, nsxiv and chromium fail or show a strip on far less.
inline constexpr int largest_page_side_px = 16000;
inline constexpr std::int64_t largest_page_area_px = 100'000'000;

// The tiles of a sheet in rows of columns, cut into pages of as many rows as
// fit below the title in a page of largest_page_side_px and
// largest_page_area_px: at 8 columns, 133 rows (1344 x 15976); at 64, 77 rows
// (10752 x 9256). The last page is only as tall as its rows.
class SheetPages {
 public:
  // tiles and columns: 1 or more.
  SheetPages(std::size_t tiles, int columns);

  int width_px() const { return columns_ * tile_width_px; }
  std::size_t page_count() const { return (tiles_ + tiles_per_page_ - 1) / tiles_per_page_; }
  // The tiles of page (from 0): first_tile to end_tile.
  std::size_t first_tile(std::size_t page) const { return page * tiles_per_page_; }
  std::size_t end_tile(std::size_t page) const;
  int tile_rows(std::size_t page) const;
  int height_px(std::size_t page) const { return title_height_px + tile_rows(page) * tile_height_px; }

 private:
  std::size_t tiles_;
  int columns_;
  std::size_t tiles_per_page_;
};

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
