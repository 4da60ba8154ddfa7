/*
 * Walks the depths and visuals that the X server lists in its setup reply and turns one of them
 * into an X11Visual with a ready-made palette. choose_visual filters each candidate through
 * drawable and hands an accepted one to described, which computes the EGA colours' pixel values
 * once. Nothing is kept between calls, and no request is sent to the server.
 */
#include "platform/screens/x11/x11_visual.h"

#include <bit>

namespace egaview {

namespace {

// An 8-bit channel value as the bits of mask hold it.
std::uint32_t channel(std::uint32_t value, std::uint32_t mask) {
  // countr_zero(0) is 32, and a shift of a 32-bit value by that much is undefined.
  if (mask == 0) return 0;
  const int shift = std::countr_zero(mask);
  const std::uint32_t largest = mask >> shift;
  // Adding 127 rounds to nearest: 128 under mask 0xF800 gives (128 * 31 + 127) / 255 = 16, shifted
  // by 11 to 0x8000.
  return ((value * largest + 127) / 255) << shift;
}

int bits_per_pixel_of(const xcb_setup_t* setup, std::uint8_t depth) {
  for (xcb_format_iterator_t it = xcb_setup_pixmap_formats_iterator(setup); it.rem > 0;
       xcb_format_next(&it)) {
    if (it.data->depth == depth) return it.data->bits_per_pixel;
  }
  // 0 matches no size that drawable accepts, so a depth without a pixmap format is refused.
  return 0;
}

bool drawable(const xcb_setup_t* setup, std::uint8_t depth, const xcb_visualtype_t& visual) {
  const int bits = bits_per_pixel_of(setup, depth);
  // Depth 24 packed into 3 bytes per pixel is refused here, since pixels are written as whole
  // 32-bit or 16-bit units.
  const bool fits = (depth == 24 || depth == 30) ? bits == 32 : (depth == 15 || depth == 16) && bits == 16;
  return fits && visual._class == XCB_VISUAL_CLASS_TRUE_COLOR;
}

X11Visual described(const xcb_setup_t* setup, const xcb_screen_t* screen, std::uint8_t depth,
                    const xcb_visualtype_t& visual) {
  X11Visual chosen;
  chosen.id = visual.visual_id;
  chosen.depth = depth;
  chosen.bits_per_pixel = bits_per_pixel_of(setup, depth);
  chosen.is_roots = visual.visual_id == screen->root_visual;
  const bool swap =
      (setup->image_byte_order == XCB_IMAGE_ORDER_MSB_FIRST) != (std::endian::native == std::endian::big);
  for (std::size_t code = 0; code < chosen.palette.size(); ++code) {
    const std::uint32_t rgb = ega_palette_rgb[code];
    const std::uint32_t value = channel(rgb >> 16 & 0xFF, visual.red_mask) |
                                channel(rgb >> 8 & 0xFF, visual.green_mask) |
                                channel(rgb & 0xFF, visual.blue_mask);
    if (!swap) {
      chosen.palette[code] = value;
    } else if (chosen.bits_per_pixel == 32) {
      chosen.palette[code] = __builtin_bswap32(value);
    } else {
      // A 16-bit swap keeps the pixel in the low half: 0xF800 becomes 0x00F8, where a 32-bit swap
      // would give 0x00F80000.
      chosen.palette[code] = __builtin_bswap16(static_cast<std::uint16_t>(value));
    }
  }
  return chosen;
}

}  // namespace

std::optional<X11Visual> choose_visual(const xcb_setup_t* setup, const xcb_screen_t* screen) {
  std::optional<X11Visual> chosen;
  for (const std::uint8_t wanted : {std::uint8_t{24}, std::uint8_t{30}, std::uint8_t{16}, std::uint8_t{15}}) {
    for (xcb_depth_iterator_t depths = xcb_screen_allowed_depths_iterator(screen); depths.rem > 0;
         xcb_depth_next(&depths)) {
      if (depths.data->depth != wanted) continue;
      for (xcb_visualtype_iterator_t it = xcb_depth_visuals_iterator(depths.data); it.rem > 0;
           xcb_visualtype_next(&it)) {
        if (!drawable(setup, wanted, *it.data)) continue;
        // Returns at once, even when an earlier depth has already filled chosen.
        if (it.data->visual_id == screen->root_visual) return described(setup, screen, wanted, *it.data);
        if (!chosen) chosen = described(setup, screen, wanted, *it.data);
      }
    }
  }
  return chosen;
}

}  // namespace egaview
