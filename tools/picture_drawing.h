// Drawing into a Picture: filled rectangles and text in the viewer's font.
#pragma once

#include <string_view>

#include "archive/picture.h"

namespace egaview {

inline constexpr int glyph_width_px = 8;

// Fills the rectangle whose top-left corner is (x, y); what falls outside the
// picture is left out.
void fill_rectangle(Picture& picture, int x, int y, int width, int height, int colour);

// Draws text with the top-left corner of its first 8 x 8 cell at (x, y): the
// lit pixels of each glyph in colour, the others left as they are.
void draw_text(Picture& picture, int x, int y, std::string_view text, int colour);

// Draws text centred on column centre_x, its cells' top at y.
void draw_centred_text(Picture& picture, int centre_x, int y, std::string_view text, int colour);

}  // namespace egaview
