// The window's picture drawn by the program itself: the 320 x 200 screen
// scaled by nearest neighbour into rows of 32-bit output pixels, as
// screen_area.h places it. Pure: it knows nothing of any window system, so
// that every window size can be checked without one.
#pragma once

#include <array>
#include <cstdint>

#include "platform/screens/screen_area.h"
#include "platform/services/framebuffer.h"

namespace egaview {

// Rows of 32-bit pixels, pitch_px pixels from the start of one row to the
// start of the next (pitch_px >= width_px); the pixels between width_px and
// pitch_px are never written.
struct PixelRows {
  std::uint32_t* pixels = nullptr;
  int width_px = 0;
  int height_px = 0;
  int pitch_px = 0;
};

// The 16 EGA colours as the output's 32-bit pixel values, by colour code.
using OutputPalette = std::array<std::uint32_t, 16>;

// Draws frame into the 4:3 area of output: output pixel (c, r) of the area
// shows screen pixel (c * 320 / area width, r * 200 / area height). Each
// screen row's colours are looked up once and its first output row built
// once; the other output rows it covers are copies of that one (on a machine
// with AVX2, an area twice the screen's width is stored into all of them
// from the same registers; on x86-64 an area far past the cache has its row
// built aside and streamed into all of them, past the cache, with every
// store done before the return). Nothing outside the area is written.
void draw_screen_area(const Framebuffer& frame, const OutputPalette& palette, const PixelRows& output);

// Sets every output pixel outside the 4:3 area to black_pixel; the area is
// not written.
void clear_outside_screen_area(const PixelRows& output, std::uint32_t black_pixel);

}  // namespace egaview
