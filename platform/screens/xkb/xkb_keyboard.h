// A window's keyboard as xkbcommon describes it: the keymap the window system
// gives (compiled from its text, or read from the X server by the screen),
// the modifiers it reports, and what each key press means to the viewer.
// The window screens (X11 and Wayland) share it, so that a key gives the
// same key text on both.
#pragma once

#include <xkbcommon/xkbcommon.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace egaview {

// What a key press does: type a key, toggle the window's fullscreen
// (Alt+Enter), or nothing (a modifier, a key with no PC key text).
enum class KeyAction { none, key, fullscreen_toggle };

struct KeyPress {
  KeyAction action = KeyAction::none;
  std::string key_text;  // only for KeyAction::key
};

// Whether a press is the key going down or the window system repeating a
// held key.
enum class KeyRepeat { first_press, repeat };

class XkbKeyboard {
 public:
  // No keymap yet: every press means nothing until one is given.
  XkbKeyboard();
  ~XkbKeyboard();
  XkbKeyboard(const XkbKeyboard&) = delete;
  XkbKeyboard& operator=(const XkbKeyboard&) = delete;

  // The context to compile keymaps in (xkb_x11_keymap_new_from_device).
  // It reads no environment variable and no include path of the user's:
  // keymaps come from the window system only.
  xkb_context* context() const { return context_.get(); }

  // Takes keymap and state (the keyboard's state as it stands, for that
  // keymap) as the keyboard's from now on, with their references: the
  // caller must not unref them. The keymap may change at any time, between
  // two presses of a key included; a nullptr keymap or state leaves the
  // keyboard as it was (and unrefs what was given).
  void use_keymap(xkb_keymap* keymap, xkb_state* state);

  // Compiles the keymap in text form (XKB_KEYMAP_FORMAT_TEXT_V1, as Wayland
  // sends it: size_bytes bytes of descriptor, which may end in a NUL) and
  // takes it with no modifiers down. False, and the keyboard as it was,
  // when the descriptor cannot be read or the keymap does not compile. The
  // descriptor is not closed.
  bool use_keymap_text(int descriptor, std::size_t size_bytes);

  // The modifiers and the layout group as the window system reports them.
  // Ignored without a keymap.
  void update_modifiers(std::uint32_t depressed_mods, std::uint32_t latched_mods, std::uint32_t locked_mods,
                        std::uint32_t group);

  // The meaning of a press of the key with that xkb keycode (X11's key
  // codes are xkb's; Wayland's are evdev's plus 8) under the current
  // modifiers: NUL and the scan code for the arrows, Home and End (the
  // keypad's too, with NumLock off or Shift), PgUp, PgDn, Insert, Delete and
  // F1-F12; Esc, Enter, Backspace and Tab as their
  // control characters; Ctrl+letter as 1-26 and Ctrl+[ \ ] as 27-29;
  // printable ASCII as itself; Alt+Enter the fullscreen toggle, which a
  // repeat never gives, so that a held Alt+Enter does not flip the window
  // back and forth.
  KeyPress press(xkb_keycode_t keycode, KeyRepeat repeat) const;

 private:
  struct ContextUnref {
    void operator()(xkb_context* context) const { xkb_context_unref(context); }
  };
  struct KeymapUnref {
    void operator()(xkb_keymap* keymap) const { xkb_keymap_unref(keymap); }
  };
  struct StateUnref {
    void operator()(xkb_state* state) const { xkb_state_unref(state); }
  };

  std::unique_ptr<xkb_context, ContextUnref> context_;
  std::unique_ptr<xkb_keymap, KeymapUnref> keymap_;
  std::unique_ptr<xkb_state, StateUnref> state_;
};

}  // namespace egaview
