// The graphics mode on Linux: an SDL2 window showing the 320 x 200
// framebuffer as an EGA monitor did, stretched to 4:3. Only this file's
// implementation links SDL2.
#pragma once

#include <deque>
#include <memory>
#include <string>
#include <string_view>

#include "platform/framebuffer.h"

namespace egaview {

enum class WindowState { open, closed };

class SdlWindow {
 public:
  // Opens a 640 x 480 window titled title, or returns nullptr when there is
  // no display (SDL cannot start, or it could only pick its invisible
  // "offscreen" or "dummy" driver without SDL_VIDEODRIVER asking for it).
  static std::unique_ptr<SdlWindow> open(std::string_view title);

  virtual ~SdlWindow() = default;

  // Shows the framebuffer, scaled to the largest 4:3 area of the window.
  virtual void present(const Framebuffer& frame) = 0;

  // Handles the window's events, waiting at most wait_ms for the first;
  // each key press (key repeat included) appends its key text to keys.
  // Window actions (resize, Alt+Enter for fullscreen, exposure) are handled
  // here and never become keys. Returns closed once the user closed the
  // window.
  virtual WindowState poll_events(int wait_ms, std::deque<std::string>& keys) = 0;
};

}  // namespace egaview
