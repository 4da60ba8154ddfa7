/*
 * Looks up colours in ega_palette_rgb by linear search, for an exact match or for the smallest
 * squared distance.
 */
#include "tools/egaarc/images/ega_colours.h"

#include "archive/screen_geometry.h"

namespace egaview::egaarc {

namespace {

// Signed, so that the subtraction in squared_distance can go below zero instead of wrapping round.
int channel(Rgb rgb, int shift) { return static_cast<int>((rgb >> shift) & 0xFF); }

int squared_distance(Rgb a, Rgb b) {
  int sum = 0;
  for (const int shift : {16, 8, 0}) {
    const int difference = channel(a, shift) - channel(b, shift);
    sum += difference * difference;
  }
  return sum;
}

}  // namespace

std::optional<std::uint8_t> exact_ega_code(Rgb rgb) {
  for (std::size_t code = 0; code < ega_palette_rgb.size(); ++code) {
    if (ega_palette_rgb[code] == rgb) return static_cast<std::uint8_t>(code);
  }
  return std::nullopt;
}

std::uint8_t nearest_ega_code(Rgb rgb) {
  std::size_t best = 0;
  for (std::size_t code = 1; code < ega_palette_rgb.size(); ++code) {
    // Strictly less, so on a tie the earlier, lower code stays.
    if (squared_distance(ega_palette_rgb[code], rgb) < squared_distance(ega_palette_rgb[best], rgb))
      best = code;
  }
  return static_cast<std::uint8_t>(best);
}

}  // namespace egaview::egaarc
