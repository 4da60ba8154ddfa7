#include "tools/egaarc/images/export_geometry.h"

namespace egaview::egaarc {

ExportGeometry::ExportGeometry(int width, int height, int scale, AspectCorrection aspect)
    : height_(height),
      scale_(scale),
      width_px_(static_cast<std::uint32_t>(std::int64_t{width} * scale)),
      height_px_(static_cast<std::uint32_t>(
          aspect == AspectCorrection::none
              ? std::int64_t{height} * scale
              // Rounded to the nearest whole row.
              : (std::int64_t{height} * scale * ega_pixel_height_ratio * 2 + ega_pixel_width_ratio) /
                    (ega_pixel_width_ratio * 2))) {}

std::int64_t ExportGeometry::first_row_of(std::int64_t y) const {
  // Image row r shows picture row floor(r * height / height_px), so row y
  // starts at ceil(y * height_px / height).
  return (y * height_px_ + height_ - 1) / height_;
}

int ExportGeometry::rows_for(int y) const { return static_cast<int>(first_row_of(y + 1) - first_row_of(y)); }

}  // namespace egaview::egaarc
