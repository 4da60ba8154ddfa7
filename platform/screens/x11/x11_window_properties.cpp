/*
 * Describes the window to the window manager and the desktop through X properties: its title,
 * class, process, protocols, placement and icon. The title has its own function because it can
 * change while the window is open; the rest is written once, before the window is mapped, since
 * window managers read the hints at that moment. Both functions go through set_property, which
 * replaces the old value and queues a request without waiting for the server, so flushing is left
 * to the caller.
 */
#include "platform/screens/x11/x11_window_properties.h"

#include <limits.h>
#include <unistd.h>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/screens/window_title.h"
#include "platform/services/framebuffer.h"
#include "platform/services/program_icon.h"

namespace egaview {

namespace {

constexpr int icon_cell_size_px = 3;
constexpr int icon_size_px = icon_cells * icon_cell_size_px;

// WM_HINTS' and WM_NORMAL_HINTS' flags and the length of each (ICCCM 4.1.2).
constexpr std::uint32_t input_hint = 1;
constexpr std::uint32_t state_hint = 2;
constexpr std::uint32_t normal_state = 1;
constexpr std::size_t wm_hints_length = 9;
constexpr std::uint32_t program_position = 4;
constexpr std::uint32_t program_size = 8;
constexpr std::size_t wm_size_hints_length = 18;

// The characters of UTF-8 text as Latin-1, '?' for those outside it and
// for bytes that are no UTF-8.
std::string latin1(std::string_view utf8) {
  std::string text;
  for (std::size_t i = 0; i < utf8.size(); ++i) {
    const auto byte = static_cast<unsigned char>(utf8[i]);
    if (byte < 0x80) {
      text += static_cast<char>(byte);
    } else if ((byte == 0xC2 || byte == 0xC3) && i + 1 < utf8.size() &&
               (static_cast<unsigned char>(utf8[i + 1]) & 0xC0) == 0x80) {
      // The lead bytes C2 and C3 cover U+0080 to U+00FF, the upper half of Latin-1. For C3 A9 (é),
      // the lead's low two bits give C0, the second byte adds 29, and the result is E9.
      text += static_cast<char>(((byte & 0x03) << 6) | (static_cast<unsigned char>(utf8[++i]) & 0x3F));
    } else if (byte >= 0xC0) {
      // One '?' stands for the whole character: E2 82 AC (€) gives a single '?', as the loop skips
      // its continuation bytes. A C2 or C3 with no continuation byte after it also ends here.
      text += '?';
      while (i + 1 < utf8.size() && (static_cast<unsigned char>(utf8[i + 1]) & 0xC0) == 0x80) ++i;
    } else {
      text += '?';
    }
  }
  return text;
}

// length counts items of format bits, not bytes: two atoms at format 32 are length 2.
void set_property(xcb_connection_t* connection, xcb_window_t window, xcb_atom_t property, xcb_atom_t type,
                  std::uint8_t format, std::size_t length, const void* data) {
  xcb_change_property(connection, XCB_PROP_MODE_REPLACE, window, property, type, format,
                      static_cast<std::uint32_t>(length), data);
}

// Width, height, then the pixels as ARGB, row by row.
std::vector<std::uint32_t> icon_property() {
  // The braces make two elements, width and height; parentheses would make icon_size_px copies of
  // one value.
  std::vector<std::uint32_t> icon{icon_size_px, icon_size_px};
  icon.reserve(2 + icon_size_px * icon_size_px);
  for (int y = 0; y < icon_size_px; ++y) {
    for (int x = 0; x < icon_size_px; ++x) {
      // The top byte makes the pixel opaque. The divisions turn pixels 0 to 2 into cell 0 and 3 to
      // 5 into cell 1, so each cell is a 3 x 3 square.
      icon.push_back(0xFF000000u |
                     ega_palette_rgb[icon_cell_colour(x / icon_cell_size_px, y / icon_cell_size_px)]);
    }
  }
  return icon;
}

}  // namespace

void set_window_title(xcb_connection_t* connection, xcb_window_t window, const X11Atoms& atoms,
                      std::string_view title) {
  const std::string utf8_title = as_utf8_title(title);
  set_property(connection, window, atoms.net_wm_name, atoms.utf8_string, 8, utf8_title.size(),
               utf8_title.data());
  // WM_NAME with type STRING holds Latin-1, for window managers that don't read _NET_WM_NAME.
  const std::string name = latin1(utf8_title);
  set_property(connection, window, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 8, name.size(), name.data());
}

void set_lasting_window_properties(xcb_connection_t* connection, xcb_window_t window, const X11Atoms& atoms,
                                   int x, int y, int width_px, int height_px) {
  // The instance and the class, each ending in NUL.
  constexpr std::string_view wm_class("egaview\0egaview\0", 16);
  // The length 16 is given explicitly above because a view made from the literal alone would stop
  // at the first NUL.
  set_property(connection, window, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 8, wm_class.size(), wm_class.data());
  // Listing a protocol promises to handle its message, as X11Window::handle_client_message does
  // for these two.
  const std::array<xcb_atom_t, 2> protocols = {atoms.wm_delete_window, atoms.net_wm_ping};
  set_property(connection, window, atoms.wm_protocols, XCB_ATOM_ATOM, 32, protocols.size(), protocols.data());
  const auto pid = static_cast<std::uint32_t>(getpid());
  set_property(connection, window, atoms.net_wm_pid, XCB_ATOM_CARDINAL, 32, 1, &pid);
  std::array<char, HOST_NAME_MAX + 1> host{};
  // The last byte is kept out of the call and stays zero, so the name ends in NUL even if it was
  // cut short.
  if (gethostname(host.data(), host.size() - 1) == 0) {
    const std::string_view machine(host.data());
    set_property(connection, window, XCB_ATOM_WM_CLIENT_MACHINE, XCB_ATOM_STRING, 8, machine.size(),
                 machine.data());
  }
  // Flags 1 | 2 = 3 declare the next two words, input and initial state; the six zero words after
  // them have no flag and are ignored.
  const std::array<std::uint32_t, wm_hints_length> hints = {input_hint | state_hint, 1, normal_state};
  set_property(connection, window, XCB_ATOM_WM_HINTS, XCB_ATOM_WM_HINTS, 32, hints.size(), hints.data());
  std::array<std::uint32_t, wm_size_hints_length> size_hints{};
  // Flags 4 | 8 = 12 say that the program, not the user, chose the position and size.
  size_hints[0] = program_position | program_size;
  size_hints[1] = static_cast<std::uint32_t>(x);
  size_hints[2] = static_cast<std::uint32_t>(y);
  size_hints[3] = static_cast<std::uint32_t>(width_px);
  size_hints[4] = static_cast<std::uint32_t>(height_px);
  set_property(connection, window, XCB_ATOM_WM_NORMAL_HINTS, XCB_ATOM_WM_SIZE_HINTS, 32, size_hints.size(),
               size_hints.data());
  const std::vector<std::uint32_t> icon = icon_property();
  set_property(connection, window, atoms.net_wm_icon, XCB_ATOM_CARDINAL, 32, icon.size(), icon.data());
}

}  // namespace egaview
