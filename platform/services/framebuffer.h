// The 320 x 200 EGA screen as colour codes 0-15, one byte per pixel.
#pragma once

#include <array>
#include <cstdint>

#include "archive/screen_geometry.h"

namespace egaview {

struct Framebuffer {
  // Row-major: pixel (x, y) is pixels[y * screen_width_px + x].
  std::array<std::uint8_t, screen_width_px * screen_height_px> pixels{};

  std::uint8_t get_pixel(int x, int y) const {
    return pixels[static_cast<std::size_t>(y * screen_width_px + x)];
  }

  bool operator==(const Framebuffer&) const = default;
};

}  // namespace egaview
