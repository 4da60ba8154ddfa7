// Which screen the graphics mode shows on. This is the one place that knows
// the kinds of screen the program has.
#pragma once

#include <memory>
#include <string_view>

#include "platform/screens/screen.h"

namespace egaview {

// The window when a window system takes one, else the terminal standard
// output is; or only the one asked for.
enum class ScreenChoice { window_else_terminal, window, terminal };

// The first screen of the choice, in order of preference, that opens here
// with title; nullptr when none can be shown, with a line on standard error
// when a window could have shown them but neither WAYLAND_DISPLAY nor
// DISPLAY names a window system. The terminal's answers may
// take link_round_trip_ms longer to come.
std::unique_ptr<Screen> open_screen(std::string_view title, ScreenChoice choice, int link_round_trip_ms);

}  // namespace egaview
