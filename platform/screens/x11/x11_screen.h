// The window on X11, over the X protocol itself (XCB): no toolkit, no GL,
// no thread. It draws the screen with the program's own scaler into pixels
// it holds at the window's size and sends them to the server (shared
// memory, else PutImage), and waits on its connection's descriptor
// together with the host's standard input.
#pragma once

#include <memory>

#include "platform/screens/screen.h"

namespace egaview {

// A screen not yet open: once opened, a 640 x 480 resizable window (times
// the desktop's HiDPI scale, Xft.dpi / 96, as far as the screen holds it)
// in the middle of the screen of the X server that DISPLAY names. Its open is false when no X server
// answers there, or the server has no 32-bit TrueColor visual or no XKB.
//
// When the connection to the X server is lost while the window is open, the
// window ends the program through end_for_lost_window_system
// (screens/window_system_lost.h): one line on standard error, status 1, the
// terminal put back on the way out. A window that another client destroys,
// or whose connection it has the server end (xkill), is closed as by its
// close button, with a line on standard error that says which. Protocol
// errors end nothing: each kind is told once on standard error.
std::unique_ptr<Screen> make_x11_screen();

}  // namespace egaview
