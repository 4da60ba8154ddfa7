/*
 * Looks up atoms in two passes over one table that pairs each name with the field its atom goes
 * to: the first sends the requests, the second collects the replies.
 */
#include "platform/screens/x11/x11_atoms.h"

#include <array>
#include <cstdlib>
#include <string_view>
#include <utility>

namespace egaview {

X11Atoms intern_atoms(xcb_connection_t* connection) {
  X11Atoms atoms;
  const std::array<std::pair<std::string_view, xcb_atom_t*>, 10> names = {{
      {"WM_PROTOCOLS", &atoms.wm_protocols},
      {"WM_DELETE_WINDOW", &atoms.wm_delete_window},
      {"_NET_WM_PING", &atoms.net_wm_ping},
      {"_NET_WM_PID", &atoms.net_wm_pid},
      {"_NET_WM_NAME", &atoms.net_wm_name},
      {"_NET_WM_ICON", &atoms.net_wm_icon},
      {"_NET_WM_STATE", &atoms.net_wm_state},
      {"_NET_WM_STATE_FULLSCREEN", &atoms.net_wm_state_fullscreen},
      {"_NET_SUPPORTING_WM_CHECK", &atoms.net_supporting_wm_check},
      {"UTF8_STRING", &atoms.utf8_string},
  }};
  std::array<xcb_intern_atom_cookie_t, names.size()> cookies{};
  for (std::size_t i = 0; i < names.size(); ++i) {
    // With 0 for only_if_exists the server creates an atom for a name it does not know yet.
    cookies[i] = xcb_intern_atom(connection, 0, static_cast<std::uint16_t>(names[i].first.size()),
                                 names[i].first.data());
  }
  // Waiting for each reply in the loop above would cost ten round trips.
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(connection, cookies[i], nullptr)) {
      *names[i].second = reply->atom;
      // xcb leaves each reply to the caller to free.
      std::free(reply);
    }
  }
  return atoms;
}

}  // namespace egaview
