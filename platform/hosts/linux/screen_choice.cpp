#include "platform/hosts/linux/screen_choice.h"

#include <cstdlib>

#include "platform/screens/terminal/terminal_screen.h"
#include "platform/screens/window/sdl_window.h"

namespace egaview {

namespace {

// Without a display named (nor a video driver for SDL) there is no window
// system to ask; asking anyway has its libraries complain on standard error,
// over the terminal screen.
bool window_system_named() {
  for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "SDL_VIDEODRIVER"}) {
    const char* value = std::getenv(name);
    if (value && *value) return true;
  }
  return false;
}

}  // namespace

std::unique_ptr<Screen> open_screen(std::string_view title, ScreenChoice choice) {
  const bool window = choice == ScreenChoice::window ||
                      (choice == ScreenChoice::window_else_terminal && window_system_named());
  if (window) {
    if (std::unique_ptr<Screen> screen = make_sdl_window(); screen->open(title)) return screen;
  }
  if (choice != ScreenChoice::window) {
    if (std::unique_ptr<Screen> screen = make_terminal_screen(); screen->open(title)) return screen;
  }
  return nullptr;
}

}  // namespace egaview
