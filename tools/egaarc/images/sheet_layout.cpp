#include "tools/egaarc/images/sheet_layout.h"

#include <algorithm>
#include <cstdint>

namespace egaview::egaarc {

namespace {

// The shrink factor as a fraction: numerator / denominator of the picture.
struct Shrink {
  std::int64_t numerator;
  std::int64_t denominator;

  bool smaller_than(const Shrink& other) const {
    return numerator * other.denominator < other.numerator * denominator;
  }
};

// For each of size_px picture pixels along one side, the thumbnail pixel that
// shows it, or -1; sets thumbnail_px to the thumbnail's size on that side.
std::vector<int> sample_side(int size_px, const Shrink& shrink, int& thumbnail_px) {
  thumbnail_px = static_cast<int>(std::max<std::int64_t>(1, size_px * shrink.numerator / shrink.denominator));
  std::vector<int> shown_by(static_cast<std::size_t>(size_px), -1);
  for (std::int64_t t = 0; t < thumbnail_px; ++t) {
    shown_by[static_cast<std::size_t>(t * shrink.denominator / shrink.numerator)] = static_cast<int>(t);
  }
  return shown_by;
}

}  // namespace

SheetPages::SheetPages(std::size_t tiles, int columns) : tiles_(tiles), columns_(columns) {
  const std::int64_t height_px =
      std::min<std::int64_t>(largest_page_side_px, largest_page_area_px / width_px());
  tiles_per_page_ = static_cast<std::size_t>((height_px - title_height_px) / tile_height_px) *
                    static_cast<std::size_t>(columns);
}

std::size_t SheetPages::end_tile(std::size_t page) const {
  return std::min(tiles_, (page + 1) * tiles_per_page_);
}

int SheetPages::tile_rows(std::size_t page) const {
  const std::size_t tiles = end_tile(page) - first_tile(page);
  return static_cast<int>((tiles + static_cast<std::size_t>(columns_) - 1) /
                          static_cast<std::size_t>(columns_));
}

Thumbnail::Thumbnail(int width, int height) {
  Shrink shrink{1, 2};
  for (const Shrink fit : {Shrink{thumbnail_box_width_px, width}, Shrink{thumbnail_box_height_px, height}}) {
    if (fit.smaller_than(shrink)) shrink = fit;
  }
  column_for_ = sample_side(width, shrink, width_px_);
  row_for_ = sample_side(height, shrink, height_px_);
}

}  // namespace egaview::egaarc
