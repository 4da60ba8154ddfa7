// What the window tells the window manager and the desktop through its
// properties (ICCCM and EWMH): its name, its class, its icon, that it takes
// the keyboard, and the messages it answers.
#pragma once

#include <xcb/xcb.h>

#include <string_view>

#include "platform/screens/x11/x11_atoms.h"

namespace egaview {

// Sets title as the window's name: UTF-8 for EWMH (_NET_WM_NAME) and
// Latin-1 for ICCCM's WM_NAME, where a character outside Latin-1 shows as
// '?'.
void set_window_title(xcb_connection_t* connection, xcb_window_t window, const X11Atoms& atoms,
                      std::string_view title);

// Sets what stays for the window's life: WM_CLASS "egaview" (the desktop
// entry's name, so that the desktop finds the icon), the program's icon
// (_NET_WM_ICON, 48 x 48), the protocols it answers (WM_DELETE_WINDOW,
// _NET_WM_PING), its process and machine, the input hint, and where it was
// placed (the middle of the screen).
void set_lasting_window_properties(xcb_connection_t* connection, xcb_window_t window, const X11Atoms& atoms,
                                   int x, int y, int width_px, int height_px);

}  // namespace egaview
