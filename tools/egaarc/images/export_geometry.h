// The size of an exported image, and how many of its rows show each row of
// the picture.
#pragma once

#include <cstdint>

namespace egaview::egaarc {

// An EGA pixel of the 320 x 200 mode on a 4:3 monitor is 6 / 5 as tall as wide.
inline constexpr std::int64_t ega_pixel_height_ratio = 6;
inline constexpr std::int64_t ega_pixel_width_ratio = 5;

enum class AspectCorrection {
  none,     // one row per picture row (times the scale)
  monitor,  // rows stretched by 1.2 to the 4:3 shape an EGA monitor showed
};

class ExportGeometry {
 public:
  // width and height of the picture, 1 or more; scale enlarges both.
  ExportGeometry(int width, int height, int scale, AspectCorrection aspect);

  std::uint32_t width_px() const { return width_px_; }
  std::uint32_t height_px() const { return height_px_; }
  int scale() const { return scale_; }

  // How many image rows show picture row y; over all rows they add up to
  // height_px, spread as evenly as whole rows allow.
  int rows_for(int y) const;

 private:
  // The first image row that shows picture row y.
  std::int64_t first_row_of(std::int64_t y) const;

  int height_;
  int scale_;
  std::uint32_t width_px_;
  std::uint32_t height_px_;
};

}  // namespace egaview::egaarc
