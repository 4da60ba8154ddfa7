/*
 * Breaks rectangles and strings down into single plot_pixel calls, passing coordinates on without
 * a bounds test here.
 */
#include "tools/picture_drawing.h"

#include <cstddef>

#include "platform/services/font8x8.h"

namespace egaview {

void fill_rectangle(Picture& picture, int x, int y, int width, int height, int colour) {
  for (int row = y; row < y + height; ++row) {
    for (int column = x; column < x + width; ++column) picture.plot_pixel(column, row, colour);
  }
}

void draw_text(Picture& picture, int x, int y, std::string_view text, int colour) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    // Without the cast, bytes from 0x80 up would turn negative where char is signed.
    const Glyph& glyph = glyph_for(static_cast<unsigned char>(text[i]));
    const int cell_x = x + static_cast<int>(i) * glyph_width_px;
    for (int row = 0; row < static_cast<int>(glyph.size()); ++row) {
      for (int column = 0; column < glyph_width_px; ++column) {
        // Bit 7 is the leftmost column, so 0x81 lights columns 0 and 7.
        if (glyph[static_cast<std::size_t>(row)] & (0x80 >> column))
          picture.plot_pixel(cell_x + column, y + row, colour);
      }
    }
  }
}

void draw_centred_text(Picture& picture, int centre_x, int y, std::string_view text, int colour) {
  // Five characters span 40 pixels, so centred on 160 they start at 140.
  draw_text(picture, centre_x - static_cast<int>(text.size()) * glyph_width_px / 2, y, text, colour);
}

}  // namespace egaview
