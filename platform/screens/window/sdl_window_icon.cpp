/*
 * Paints the icon into an array on the stack, then lends that array to an SDL surface just long
 * enough to set it on the window.
 */
#include "platform/screens/window/sdl_window_icon.h"

#include <SDL.h>

#include <array>
#include <cstdint>

#include "platform/services/framebuffer.h"
#include "platform/services/program_icon.h"

namespace egaview {

namespace {

constexpr int cell_size_px = 3;
constexpr int icon_size_px = icon_cells * cell_size_px;

}  // namespace

void show_program_icon(SDL_Window* window) {
  std::array<std::uint32_t, icon_size_px * icon_size_px> argb{};
  for (int y = 0; y < icon_size_px; ++y) {
    for (int x = 0; x < icon_size_px; ++x) {
      // Integer division gives three neighbouring pixels the same cell: x 0 to 2 fall in cell 0, x
      // 3 in cell 1. The top byte is the alpha, set to opaque.
      argb[static_cast<std::size_t>(y * icon_size_px + x)] =
          0xFF000000 | ega_palette_rgb[icon_cell_colour(x / cell_size_px, y / cell_size_px)];
    }
  }
  SDL_Surface* icon = SDL_CreateRGBSurfaceWithFormatFrom(argb.data(), icon_size_px, icon_size_px, 32,
                                                         icon_size_px * 4, SDL_PIXELFORMAT_ARGB8888);
  if (icon == nullptr) return;
  // SDL copies the pixels for the window manager.
  SDL_SetWindowIcon(window, icon);
  // Frees the surface alone; the pixels are still argb's.
  SDL_FreeSurface(icon);
}

}  // namespace egaview
