// The window's pixels as wl_shm takes them. wl_shm's formats are
// little-endian whatever the host's byte order: an XRGB8888 pixel is the
// bytes blue, green, red, unused in memory, which a 32-bit word holds as
// 0xFFRRGGBB only on a little-endian host. The unused byte is 0xFF, as in
// an opaque ARGB8888 pixel: weston's pixman renderer copies it on as alpha
// (into its screenshots and the headless output), where 0 makes the window
// transparent black.
#pragma once

#include <bit>
#include <cstdint>

#include "platform/screens/scale_screen.h"

namespace egaview {

// The 32-bit word that a host of that byte order stores as the XRGB8888
// pixel of rgb (0xRRGGBB).
constexpr std::uint32_t xrgb8888_word(std::uint32_t rgb, std::endian host = std::endian::native) {
  const std::uint32_t little = rgb | 0xFF00'0000u;
  if (host == std::endian::little) return little;
  return (little & 0xFFu) << 24 | (little >> 8 & 0xFFu) << 16 | (little >> 16 & 0xFFu) << 8 | 0xFFu;
}

// The 16 EGA colours as this host's words of XRGB8888 pixels.
OutputPalette xrgb8888_palette();

}  // namespace egaview
