// The visual the window draws on, and the server's pixel value of each EGA
// colour there: a TrueColor visual of depth 24, 30 or 16 (15 too), as the
// server's masks and byte order lay its pixels out.
#pragma once

#include <xcb/xcb.h>

#include <cstdint>
#include <optional>

#include "platform/screens/scale_screen.h"

namespace egaview {

struct X11Visual {
  xcb_visualid_t id = 0;
  std::uint8_t depth = 0;
  int bits_per_pixel = 0;  // 32 or 16
  bool is_roots = true;    // else the window needs a colormap of its own
  // Each colour's pixel value as the image holds it: the server's bytes of
  // the pixel in the low bits_per_pixel bits of a 32-bit word.
  OutputPalette palette{};
};

// The root's visual where it is such a TrueColor visual, else the first of
// depth 24, 30 or 16 the screen offers; nothing when it offers none.
std::optional<X11Visual> choose_visual(const xcb_setup_t* setup, const xcb_screen_t* screen);

}  // namespace egaview
