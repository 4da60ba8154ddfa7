/*
 * Sizes the window's buffer from its size in surface units. The outputs are first reduced to one
 * scale and one pixel extent; the units are then clamped to what that extent holds, and the pixels
 * are derived from the clamped units. Products are taken in 64 bits before they are divided.
 */
#include "platform/screens/wayland/buffer_size.h"

#include <algorithm>

namespace egaview {

namespace {

// Half the denominator is added so that the division rounds: 101 units at 180 give (18,180 + 60) /
// 120 = 152.
int fractionally_scaled(int units, std::uint32_t scale_120ths) {
  return static_cast<int>(
      (static_cast<std::int64_t>(units) * scale_120ths + fractional_scale_denominator / 2) /
      fractional_scale_denominator);
}

// The most units whose pixels stay within bound_px.
int units_within(int bound_px, int scale, std::uint32_t scale_120ths) {
  if (scale_120ths != 0) {
    return static_cast<int>(static_cast<std::int64_t>(bound_px) * fractional_scale_denominator /
                            scale_120ths);
  }
  return bound_px / scale;
}

}  // namespace

DrawingBounds drawing_bounds(const std::vector<OutputFacts>& outputs) {
  DrawingBounds bounds;
  for (const OutputFacts& output : outputs) {
    // Each maximum is taken on its own: outputs of 1920 x 1080 and 1080 x 1920 give 1920 x 1920.
    bounds.scale = std::max(bounds.scale, output.scale);
    bounds.width_px = std::max(bounds.width_px, output.width_px);
    bounds.height_px = std::max(bounds.height_px, output.height_px);
  }
  if (bounds.width_px <= 0 || bounds.height_px <= 0) bounds.width_px = bounds.height_px = fallback_bound_px;
  return bounds;
}

BufferSize buffer_size(int width_units, int height_units, const DrawingBounds& bounds,
                       std::uint32_t scale_120ths, BufferMapping mapping) {
  const int scale = std::max(bounds.scale, 1);
  // Only a viewport lets the buffer be smaller than units times scale: at scale 2, 1,920 pixels
  // then allow 1,920 units, otherwise 960.
  const bool shrinks = mapping == BufferMapping::viewport && scale_120ths == 0;
  const int units_scale = shrinks ? 1 : scale;
  BufferSize size;
  size.width_units =
      std::clamp(width_units, 1, std::max(units_within(bounds.width_px, units_scale, scale_120ths), 1));
  size.height_units =
      std::clamp(height_units, 1, std::max(units_within(bounds.height_px, units_scale, scale_120ths), 1));
  if (scale_120ths != 0) {
    size.width_px = fractionally_scaled(size.width_units, scale_120ths);
    size.height_px = fractionally_scaled(size.height_units, scale_120ths);
    return size;
  }
  const std::int64_t width_px = static_cast<std::int64_t>(size.width_units) * scale;
  const std::int64_t height_px = static_cast<std::int64_t>(size.height_units) * scale;
  // 1280 x 720 units at scale 2 are 2560 x 1440; bounds of 1920 x 1080 make that 1920 wide and
  // 1440 * 1920 / 2560 = 1080 high.
  if (width_px <= bounds.width_px && height_px <= bounds.height_px) {
    size.width_px = static_cast<int>(width_px);
    size.height_px = static_cast<int>(height_px);
  } else if (width_px * bounds.height_px >= height_px * bounds.width_px) {
    // The width is the tighter side: it takes the bound, the height its share.
    size.width_px = bounds.width_px;
    size.height_px = static_cast<int>(std::max<std::int64_t>(height_px * bounds.width_px / width_px, 1));
  } else {
    size.height_px = bounds.height_px;
    size.width_px = static_cast<int>(std::max<std::int64_t>(width_px * bounds.height_px / height_px, 1));
  }
  return size;
}

}  // namespace egaview
