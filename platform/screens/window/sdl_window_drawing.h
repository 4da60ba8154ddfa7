// How an SDL window's pixels are drawn: by the program itself into the
// window's own surface, or, where SDL cannot give one, through an SDL
// renderer. Both show the same pixels (scale_screen.h says which).
#pragma once

#include <memory>

#include "platform/services/framebuffer.h"

struct SDL_Window;

namespace egaview {

// Why the window is drawn again: its pixels were lost (exposed), or its size
// changed, which brings a new surface.
enum class Redraw { exposed, resized };

class WindowDrawing {
 public:
  virtual ~WindowDrawing() = default;

  // Shows frame, scaled to the largest 4:3 area of the window.
  virtual void show(const Framebuffer& frame) = 0;

  // Shows the last frame again.
  virtual void redraw(Redraw why) = 0;
};

// Draws into the window's surface; nullptr when SDL gives the window no
// surface of 32-bit pixels. The window must have been made with
// SDL_HINT_FRAMEBUFFER_ACCELERATION "0", or SDL backs the surface with GL.
std::unique_ptr<WindowDrawing> make_surface_drawing(SDL_Window* window);

// Draws through an SDL renderer (a GL one where there is one); nullptr when
// SDL can make none.
std::unique_ptr<WindowDrawing> make_renderer_drawing(SDL_Window* window);

}  // namespace egaview
