// The X server's keyboard through XKB: the core keyboard's keymap, taken
// again whenever the server says it changed (a new keyboard, a changed map,
// as xdotool makes when it types a key the map lacks), its modifiers as
// the server reports them, and which presses are the server's repeats of a
// held key.
#pragma once

#include <xcb/xcb.h>

#include <cstdint>

#include "platform/screens/xkb/xkb_keyboard.h"

namespace egaview {

class X11Keyboard {
 public:
  // Sets XKB up on connection, reads the core keyboard's keymap and state,
  // and asks for the events that change them, and for key repeats without
  // a release between them. False when the server has no usable XKB.
  bool open(xcb_connection_t* connection);

  // Whether event is one of XKB's (none of the core protocol's).
  bool is_xkb_event(const xcb_generic_event_t& event) const;
  // Takes a new keymap or new modifiers from an XKB event.
  void handle_xkb_event(const xcb_generic_event_t& event);

  // What a press of the key with keycode means; a press of the key held
  // since the last one is the server's repeat.
  KeyPress press(xcb_keycode_t keycode);
  void release(xcb_keycode_t keycode);
  // The window lost the keyboard: a key held now is released elsewhere,
  // and its next press is a new one.
  void release_all() { held_keycode_ = 0; }

 private:
  void read_keymap();

  xcb_connection_t* connection_ = nullptr;
  XkbKeyboard keyboard_;
  std::int32_t device_id_ = -1;
  std::uint8_t first_event_ = 0;
  xcb_keycode_t held_keycode_ = 0;
};

}  // namespace egaview
