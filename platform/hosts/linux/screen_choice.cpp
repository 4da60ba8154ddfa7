#include "platform/hosts/linux/screen_choice.h"

#include <unistd.h>

#include <cstdlib>
#include <string_view>

#include "platform/screens/terminal/terminal_screen.h"
#include "platform/screens/wayland/wayland_screen.h"
#include "platform/screens/x11/x11_screen.h"

namespace egaview {

namespace {

bool named(const char* variable) {
  const char* value = std::getenv(variable);
  return value != nullptr && *value != '\0';
}

// The window of the window system the session names: Wayland's where
// WAYLAND_DISPLAY is set, else (or when that fails) X11's where DISPLAY is.
// Without either there is no window system to ask.
std::unique_ptr<Screen> open_window(std::string_view title) {
  if (named("WAYLAND_DISPLAY")) {
    if (std::unique_ptr<Screen> screen = make_wayland_screen(); screen->open(title)) return screen;
  }
  if (named("DISPLAY")) {
    if (std::unique_ptr<Screen> screen = make_x11_screen(); screen->open(title)) return screen;
  }
  return nullptr;
}

}  // namespace

std::unique_ptr<Screen> open_screen(std::string_view title, ScreenChoice choice, int link_round_trip_ms) {
  if (choice != ScreenChoice::terminal) {
    if (std::unique_ptr<Screen> screen = open_window(title)) return screen;
  }
  if (choice != ScreenChoice::window) {
    if (std::unique_ptr<Screen> screen = make_terminal_screen(link_round_trip_ms); screen->open(title))
      return screen;
  }
  // Nothing shows the pictures: where no window was there to ask for, the
  // user learns why besides the run-time error (a window that was asked
  // for and refused says why itself).
  if (choice != ScreenChoice::terminal && !named("WAYLAND_DISPLAY") && !named("DISPLAY")) {
    constexpr std::string_view line =
        "egaview: no window system: neither WAYLAND_DISPLAY nor DISPLAY is set\n";
    [[maybe_unused]] const ssize_t written = write(STDERR_FILENO, line.data(), line.size());
  }
  return nullptr;
}

}  // namespace egaview
