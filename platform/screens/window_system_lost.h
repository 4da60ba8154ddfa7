// The end of a window whose window system went away (the X server, the
// Wayland compositor): the window cannot go on, so neither can the program.
#pragma once

#include <string_view>

namespace egaview {

// Writes "egaview: " + what_happened as one line on standard error and ends
// the program with ExitStatus::window_system_lost by throwing ProgramEnd, so
// that every host and screen closes and the terminal is put back on the way
// out, as on every other end. Never called from a destructor.
[[noreturn]] void end_for_lost_window_system(std::string_view what_happened);

}  // namespace egaview
