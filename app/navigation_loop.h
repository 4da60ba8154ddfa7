// The key loop: shows the first picture, then moves between pictures.
#pragma once

#include "app/viewer.h"
#include "platform/services/platform.h"

namespace egaview {

// Right and Left step to the next and the previous picture, Home and End
// jump to the first and the last, Esc ends the program; any other text,
// and a move that is not possible, does nothing. Never returns.
[[noreturn]] void run_navigation_loop(Platform& platform, Viewer& viewer);

}  // namespace egaview
