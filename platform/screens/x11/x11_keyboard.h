// The X server's keyboard through XKB: the core keyboard's keymap, taken
// again whenever the server says it changed (a new keyboard, a changed map,
// as xdotool makes when it types a key the map lacks), its modifiers as
// the server reports them, and which presses are the server's repeats of a
// held key.
#pragma once

#include <xcb/xcb.h>

#include <cstdint>

#include "platform/screens/x11/xcb_xkb.h"
#include "platform/screens/xkb/xkb_keyboard.h"

namespace egaview {

class X11Keyboard {
 public:
  // Sets XKB up on connection and asks for the core keyboard's state, for
  // the events that change its keymap and state, and for key repeats
  // without a release between them. Nothing is waited for: sent before the
  // window maps, the state answered is the one before the window's first
  // key, and the events that follow it step it on. The extension's data
  // must have been fetched (xcb_prefetch_extension_data). False when the
  // server has no XKEYBOARD.
  bool send_setup(xcb_connection_t* connection);
  // Takes the answers to send_setup's requests. False when the server's
  // XKB is not usable.
  bool take_setup_replies();
  // Reads and compiles the keymap, once: before the first key press or XKB
  // event is handled, or when the screen asks (once its first frame is
  // shown). True when it was read now.
  bool take_keymap();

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

  // The core keyboard's modifiers and group as send_setup's request found
  // them, for the keymap taken later.
  struct Modifiers {
    std::uint32_t base = 0;
    std::uint32_t latched = 0;
    std::uint32_t locked = 0;
    std::uint32_t group = 0;
  };

  xcb_connection_t* connection_ = nullptr;
  XkbKeyboard keyboard_;
  xcb_xkb_use_extension_cookie_t use_extension_{};
  xcb_xkb_get_state_cookie_t get_state_{};
  Modifiers first_modifiers_;
  bool keymap_taken_ = false;
  std::int32_t device_id_ = -1;
  std::uint8_t first_event_ = 0;
  xcb_keycode_t held_keycode_ = 0;
};

}  // namespace egaview
