// The viewer's own 8 x 8 font for text in the graphics mode.
#pragma once

#include <array>
#include <cstdint>

namespace egaview {

// One glyph: eight rows from the top, bit 7 the leftmost pixel.
using Glyph = std::array<std::uint8_t, 8>;

// The glyph of an 8-bit character: printable ASCII (32-126) has its own
// shape, the blank is empty, every other byte gets a visible placeholder.
const Glyph& glyph_for(unsigned char c);

}  // namespace egaview
