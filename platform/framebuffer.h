// The 320 x 200 EGA screen as colour codes 0-15, one byte per pixel.
#pragma once

#include <array>
#include <cstdint>

namespace egaview {

inline constexpr int screen_width_px = 320;
inline constexpr int screen_height_px = 200;

struct Framebuffer {
  // Row-major: pixel (x, y) is pixels[y * screen_width_px + x].
  std::array<std::uint8_t, screen_width_px * screen_height_px> pixels{};

  std::uint8_t get_pixel(int x, int y) const {
    return pixels[static_cast<std::size_t>(y * screen_width_px + x)];
  }

  bool operator==(const Framebuffer&) const = default;
};

// The default EGA palette as 0xRRGGBB, indexed by colour code.
inline constexpr std::array<std::uint32_t, 16> ega_palette_rgb = {
    0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA, 0xAA5500, 0xAAAAAA,
    0x555555, 0x5555FF, 0x55FF55, 0x55FFFF, 0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF,
};

}  // namespace egaview
