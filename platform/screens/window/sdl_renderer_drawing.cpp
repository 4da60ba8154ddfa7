// The window drawn through an SDL renderer, for where SDL gives no window
// surface. The program's own scaler fills a texture of the window's size,
// which the renderer copies pixel for pixel: a GL renderer scaling a small
// texture would sample at pixel centres and show some columns one screen
// column off.
#include <SDL.h>

#include <cstdlib>

#include "platform/screens/scale_screen.h"
#include "platform/screens/window/sdl_window_drawing.h"

namespace egaview {

namespace {

struct RendererDeleter {
  void operator()(SDL_Renderer* renderer) const { SDL_DestroyRenderer(renderer); }
};
struct TextureDeleter {
  void operator()(SDL_Texture* texture) const { SDL_DestroyTexture(texture); }
};

constexpr std::uint32_t opaque = 0xFF000000u;

OutputPalette argb_palette() {
  OutputPalette palette{};
  for (std::size_t code = 0; code < palette.size(); ++code) palette[code] = opaque | ega_palette_rgb[code];
  return palette;
}

class RendererDrawing final : public WindowDrawing {
 public:
  explicit RendererDrawing(std::unique_ptr<SDL_Renderer, RendererDeleter> renderer)
      : renderer_(std::move(renderer)) {}

  void show(const Framebuffer& frame) override {
    frame_ = frame;
    fill_texture();
    copy_texture();
  }

  // The texture keeps the last frame at the window's size, unless the size
  // changed.
  void redraw(Redraw) override {
    if (texture_needs_resizing()) fill_texture();
    copy_texture();
  }

 private:
  bool texture_needs_resizing() const {
    int width_px = 0;
    int height_px = 0;
    SDL_GetRendererOutputSize(renderer_.get(), &width_px, &height_px);
    return !texture_ || width_px != width_px_ || height_px != height_px_;
  }

  // A streaming texture's pixels are write-only, so every pixel is written
  // each time, the bars too.
  void fill_texture() {
    if (texture_needs_resizing()) {
      SDL_GetRendererOutputSize(renderer_.get(), &width_px_, &height_px_);
      texture_.reset(SDL_CreateTexture(renderer_.get(), SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING,
                                       width_px_, height_px_));
      if (!texture_) return;
      SDL_SetTextureScaleMode(texture_.get(), SDL_ScaleModeNearest);
    }
    void* pixels = nullptr;
    int pitch_bytes = 0;
    if (SDL_LockTexture(texture_.get(), nullptr, &pixels, &pitch_bytes) != 0) return;
    const PixelRows rows{static_cast<std::uint32_t*>(pixels), width_px_, height_px_,
                         pitch_bytes / static_cast<int>(sizeof(std::uint32_t))};
    clear_outside_screen_area(rows, opaque);
    draw_screen_area(frame_, palette_, rows);
    SDL_UnlockTexture(texture_.get());
  }

  void copy_texture() {
    SDL_SetRenderDrawColor(renderer_.get(), 0, 0, 0, 255);
    SDL_RenderClear(renderer_.get());
    if (texture_) SDL_RenderCopy(renderer_.get(), texture_.get(), nullptr, nullptr);
    SDL_RenderPresent(renderer_.get());
  }

  std::unique_ptr<SDL_Renderer, RendererDeleter> renderer_;
  std::unique_ptr<SDL_Texture, TextureDeleter> texture_;
  int width_px_ = 0;
  int height_px_ = 0;
  const OutputPalette palette_ = argb_palette();
  Framebuffer frame_;
};

}  // namespace

std::unique_ptr<WindowDrawing> make_renderer_drawing(SDL_Window* window) {
  // The GL drivers keep shader caches on disk (Mesa's under ~/.cache,
  // NVIDIA's too); the viewer writes no file, and neither may they. A user's
  // own setting is kept.
  setenv("MESA_SHADER_CACHE_DISABLE", "true", 0);
  setenv("__GL_SHADER_DISK_CACHE", "0", 0);
  // No SDL_RENDERER_PRESENTVSYNC: a present must never hold up the key loop.
  std::unique_ptr<SDL_Renderer, RendererDeleter> renderer(
      SDL_CreateRenderer(window, -1, SDL_RENDERER_ACCELERATED));
  if (!renderer) renderer.reset(SDL_CreateRenderer(window, -1, SDL_RENDERER_SOFTWARE));
  if (!renderer) return nullptr;
  return std::make_unique<RendererDrawing>(std::move(renderer));
}

}  // namespace egaview
