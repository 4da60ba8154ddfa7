// The graphics mode on Linux: an SDL2 window showing the 320 x 200
// framebuffer as an EGA monitor did, stretched to 4:3. Only this file's
// implementation links SDL2.
#pragma once

#include <memory>

#include "platform/screens/screen.h"

namespace egaview {

// A screen not yet open: a 640 x 480 resizable window once opened. Its open
// is false when there is no display (SDL cannot start, or it could only pick
// its invisible "offscreen" or "dummy" driver without SDL_VIDEODRIVER asking
// for it).
std::unique_ptr<Screen> make_sdl_window();

}  // namespace egaview
