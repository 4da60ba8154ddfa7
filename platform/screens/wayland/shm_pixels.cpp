/*
 * Builds the table that gives, for each EGA colour code, the word to store per pixel.
 */
#include "platform/screens/wayland/shm_pixels.h"

#include "platform/services/framebuffer.h"

namespace egaview {

OutputPalette xrgb8888_palette() {
  OutputPalette palette{};
  for (std::size_t code = 0; code < palette.size(); ++code)
    palette[code] = xrgb8888_word(ega_palette_rgb[code]);
  return palette;
}

}  // namespace egaview
