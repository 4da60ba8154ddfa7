// The graphics mode in a window on Wayland, drawn by the program into shared
// memory: no GL. Only this folder includes Wayland's headers.
#pragma once

#include <memory>

#include "platform/screens/screen.h"

namespace egaview {

// A screen not yet open: a 640 x 480 resizable window once opened. Its open
// is false when no Wayland compositor answers (WAYLAND_DISPLAY names none)
// or it lacks what the window needs (wl_compositor, wl_shm, xdg_wm_base).
// The compositor going away while the window is open ends the program with
// a line on standard error and status 1.
std::unique_ptr<Screen> make_wayland_screen();

}  // namespace egaview
