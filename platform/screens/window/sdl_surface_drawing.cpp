// The window's own surface, drawn by the program: no renderer, no texture,
// so that no GL library is ever loaded.
#include <SDL.h>

#include <array>

#include "platform/screens/scale_screen.h"
#include "platform/screens/window/sdl_window_drawing.h"

namespace egaview {

namespace {

bool has_32_bit_pixels(const SDL_Surface& surface) {
  return surface.format->BytesPerPixel == 4 && surface.pitch % 4 == 0;
}

class SurfaceDrawing final : public WindowDrawing {
 public:
  explicit SurfaceDrawing(SDL_Window* window) : window_(window) {}

  void show(const Framebuffer& frame) override {
    frame_ = frame;
    draw(Drawing::new_frame);
  }

  void redraw(Redraw why) override {
    if (why == Redraw::resized) surface_ = nullptr;
    draw(Drawing::kept_frame);
  }

 private:
  enum class Drawing { new_frame, kept_frame };

  // SDL makes a new surface when the window's size changes; only then are
  // the bars cleared and the whole window sent. Else a new frame sends only
  // the 4:3 area, and an exposure only sends the surface again.
  void draw(Drawing drawing) {
    SDL_Surface* const surface = SDL_GetWindowSurface(window_);
    if (surface == nullptr || !has_32_bit_pixels(*surface)) return;
    const bool new_surface = surface != surface_ || surface->w != width_px_ || surface->h != height_px_;
    if (!new_surface && drawing == Drawing::kept_frame) {
      SDL_UpdateWindowSurface(window_);
      return;
    }
    if (new_surface) take_surface(*surface);
    if (SDL_MUSTLOCK(surface) && SDL_LockSurface(surface) != 0) return;
    const PixelRows rows{static_cast<std::uint32_t*>(surface->pixels), surface->w, surface->h,
                         surface->pitch / 4};
    if (new_surface) clear_outside_screen_area(rows, black_pixel_);
    draw_screen_area(frame_, palette_, rows);
    if (SDL_MUSTLOCK(surface)) SDL_UnlockSurface(surface);
    if (new_surface) {
      SDL_UpdateWindowSurface(window_);
    } else {
      const ScreenArea area = screen_area_for_output(surface->w, surface->h);
      const SDL_Rect rect{area.x, area.y, area.width_px, area.height_px};
      SDL_UpdateWindowSurfaceRects(window_, &rect, 1);
    }
  }

  void take_surface(const SDL_Surface& surface) {
    surface_ = &surface;
    width_px_ = surface.w;
    height_px_ = surface.h;
    for (std::size_t code = 0; code < palette_.size(); ++code) {
      const std::uint32_t rgb = ega_palette_rgb[code];
      palette_[code] = SDL_MapRGB(surface.format, static_cast<Uint8>(rgb >> 16), static_cast<Uint8>(rgb >> 8),
                                  static_cast<Uint8>(rgb));
    }
    black_pixel_ = SDL_MapRGB(surface.format, 0, 0, 0);
  }

  SDL_Window* window_;
  const SDL_Surface* surface_ = nullptr;
  int width_px_ = 0;
  int height_px_ = 0;
  OutputPalette palette_{};
  std::uint32_t black_pixel_ = 0;
  Framebuffer frame_;
};

}  // namespace

std::unique_ptr<WindowDrawing> make_surface_drawing(SDL_Window* window) {
  const SDL_Surface* surface = SDL_GetWindowSurface(window);
  if (surface == nullptr || !has_32_bit_pixels(*surface)) return nullptr;
  return std::make_unique<SurfaceDrawing>(window);
}

}  // namespace egaview
