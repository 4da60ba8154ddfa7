// The EGA graphics screen that pictures are drawn on: 320 x 200 pixels of
// 16 colours, with the default palette.
#pragma once

#include <array>
#include <cstdint>

namespace egaview {

inline constexpr int screen_width_px = 320;
inline constexpr int screen_height_px = 200;

// The default EGA palette as 0xRRGGBB, indexed by colour code.
inline constexpr std::array<std::uint32_t, 16> ega_palette_rgb = {
    0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA, 0xAA5500, 0xAAAAAA,
    0x555555, 0x5555FF, 0x55FF55, 0x55FFFF, 0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF,
};

}  // namespace egaview
