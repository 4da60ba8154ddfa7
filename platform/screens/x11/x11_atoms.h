// The X atoms the window uses that the core protocol does not predefine.
#pragma once

#include <xcb/xcb.h>

namespace egaview {

struct X11Atoms {
  xcb_atom_t wm_protocols = XCB_ATOM_NONE;
  xcb_atom_t wm_delete_window = XCB_ATOM_NONE;
  xcb_atom_t net_wm_ping = XCB_ATOM_NONE;
  xcb_atom_t net_wm_pid = XCB_ATOM_NONE;
  xcb_atom_t net_wm_name = XCB_ATOM_NONE;
  xcb_atom_t net_wm_icon = XCB_ATOM_NONE;
  xcb_atom_t net_wm_state = XCB_ATOM_NONE;
  xcb_atom_t net_wm_state_fullscreen = XCB_ATOM_NONE;
  xcb_atom_t net_supporting_wm_check = XCB_ATOM_NONE;
  xcb_atom_t utf8_string = XCB_ATOM_NONE;
};

// Asks for every atom at once and waits for the answers together: one round
// trip. An atom the server did not answer stays XCB_ATOM_NONE.
X11Atoms intern_atoms(xcb_connection_t* connection);

}  // namespace egaview
