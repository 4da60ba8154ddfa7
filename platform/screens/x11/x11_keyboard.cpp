/*
 * Keeps an xkbcommon keymap and its modifiers in step with the X server's keyboard through the XKB
 * extension, and turns key events into KeyPress values. Setup has two halves: send_setup sends the
 * requests, and take_setup_replies may collect the answers only if it returned true. The keymap
 * waits for take_keymap, which a key press or XKB event calls if nothing did before; from then on
 * map events reload it and state events update the modifiers.
 */
#include "platform/screens/x11/x11_keyboard.h"

#include <xkbcommon/xkbcommon-x11.h>

#include <cstdlib>

namespace egaview {

namespace {

constexpr std::uint16_t keyboard_events =
    XCB_XKB_EVENT_TYPE_NEW_KEYBOARD_NOTIFY | XCB_XKB_EVENT_TYPE_MAP_NOTIFY | XCB_XKB_EVENT_TYPE_STATE_NOTIFY;
constexpr std::uint16_t every_map_part =
    XCB_XKB_MAP_PART_KEY_TYPES | XCB_XKB_MAP_PART_KEY_SYMS | XCB_XKB_MAP_PART_MODIFIER_MAP |
    XCB_XKB_MAP_PART_EXPLICIT_COMPONENTS | XCB_XKB_MAP_PART_KEY_ACTIONS | XCB_XKB_MAP_PART_KEY_BEHAVIORS |
    XCB_XKB_MAP_PART_VIRTUAL_MODS | XCB_XKB_MAP_PART_VIRTUAL_MOD_MAP;
// Pointer buttons are also part of XKB's state; leaving them out keeps clicks from sending state
// events.
constexpr std::uint16_t modifier_and_group_parts =
    XCB_XKB_STATE_PART_MODIFIER_BASE | XCB_XKB_STATE_PART_MODIFIER_LATCH | XCB_XKB_STATE_PART_MODIFIER_LOCK |
    XCB_XKB_STATE_PART_GROUP_BASE | XCB_XKB_STATE_PART_GROUP_LATCH | XCB_XKB_STATE_PART_GROUP_LOCK;

// The fields every XKB event starts with.
struct XkbEventHead {
  std::uint8_t response_type;
  std::uint8_t xkb_type;
  std::uint16_t sequence;
  xcb_timestamp_t time;
  std::uint8_t device_id;
};

}  // namespace

bool X11Keyboard::send_setup(xcb_connection_t* connection) {
  connection_ = connection;
  const xcb_query_extension_reply_t* extension = xcb_get_extension_data(connection, &xcb_xkb_id);
  if (extension == nullptr || !extension->present) return false;
  first_event_ = extension->first_event;
  use_extension_ =
      xcb_xkb_use_extension(connection, XKB_X11_MIN_MAJOR_XKB_VERSION, XKB_X11_MIN_MINOR_XKB_VERSION);
  constexpr xcb_xkb_device_spec_t core_keyboard = XCB_XKB_ID_USE_CORE_KBD;
  xcb_xkb_select_events_details_t details{};
  // An affect mask names the bits to change and its partner their new values, so equal masks
  // switch exactly those bits on.
  details.affectNewKeyboard = XCB_XKB_NKN_DETAIL_KEYCODES;
  details.newKeyboardDetails = XCB_XKB_NKN_DETAIL_KEYCODES;
  details.affectState = modifier_and_group_parts;
  details.stateDetails = modifier_and_group_parts;
  xcb_xkb_select_events_aux(connection, core_keyboard, keyboard_events, 0, 0, every_map_part, every_map_part,
                            &details);
  // A held key then repeats as presses alone, so that a repeat can be told
  // from a new press.
  const xcb_xkb_per_client_flags_cookie_t flags =
      xcb_xkb_per_client_flags(connection, core_keyboard, XCB_XKB_PER_CLIENT_FLAG_DETECTABLE_AUTO_REPEAT,
                               XCB_XKB_PER_CLIENT_FLAG_DETECTABLE_AUTO_REPEAT, 0, 0, 0);
  xcb_discard_reply(connection, flags.sequence);
  // Asked for after the events are selected: a modifier change too late for this reply still
  // arrives as an event.
  get_state_ = xcb_xkb_get_state(connection, core_keyboard);
  return true;
}

bool X11Keyboard::take_setup_replies() {
  xcb_xkb_use_extension_reply_t* use = xcb_xkb_use_extension_reply(connection_, use_extension_, nullptr);
  xcb_xkb_get_state_reply_t* state = xcb_xkb_get_state_reply(connection_, get_state_, nullptr);
  const bool usable = use != nullptr && use->supported && state != nullptr;
  if (usable) {
    // The request named the core keyboard by an alias; the reply has its real id, which
    // handle_xkb_event compares with each event's.
    device_id_ = state->deviceID;
    first_modifiers_ = {state->baseMods, state->latchedMods, state->lockedMods, state->group};
  }
  std::free(use);
  std::free(state);
  return usable;
}

// True means this call made the one attempt, even if no keymap came of it; false means an earlier
// call or read_keymap did.
bool X11Keyboard::take_keymap() {
  if (keymap_taken_) return false;
  keymap_taken_ = true;
  xkb_keymap* keymap = xkb_x11_keymap_new_from_device(keyboard_.context(), connection_, device_id_,
                                                      XKB_KEYMAP_COMPILE_NO_FLAGS);
  if (keymap == nullptr) return true;
  keyboard_.use_keymap(keymap, xkb_state_new(keymap));
  // Must follow use_keymap, because a new xkb_state starts with no modifiers active.
  keyboard_.update_modifiers(first_modifiers_.base, first_modifiers_.latched, first_modifiers_.locked,
                             first_modifiers_.group);
  return true;
}

// The keymap changed: taken with the server's state now.
void X11Keyboard::read_keymap() {
  keymap_taken_ = true;
  xkb_keymap* keymap = xkb_x11_keymap_new_from_device(keyboard_.context(), connection_, device_id_,
                                                      XKB_KEYMAP_COMPILE_NO_FLAGS);
  if (keymap == nullptr) return;
  keyboard_.use_keymap(keymap, xkb_x11_state_new_from_device(keymap, connection_, device_id_));
}

bool X11Keyboard::is_xkb_event(const xcb_generic_event_t& event) const {
  // Bit 0x80 marks an event that came through SendEvent; with first_event_ 85, types 85 and 213
  // both match.
  return first_event_ != 0 && (event.response_type & 0x7F) == first_event_;
}

void X11Keyboard::handle_xkb_event(const xcb_generic_event_t& event) {
  const auto& head = reinterpret_cast<const XkbEventHead&>(event);
  if (head.device_id != device_id_) return;
  // Done before the switch, so that the older modifiers from setup cannot later overwrite those of
  // a state event.
  take_keymap();
  switch (head.xkb_type) {
    case XCB_XKB_NEW_KEYBOARD_NOTIFY: {
      const auto& notify = reinterpret_cast<const xcb_xkb_new_keyboard_notify_event_t&>(event);
      if (notify.changed & XCB_XKB_NKN_DETAIL_KEYCODES) read_keymap();
      return;
    }
    case XCB_XKB_MAP_NOTIFY: read_keymap(); return;
    case XCB_XKB_STATE_NOTIFY: {
      const auto& notify = reinterpret_cast<const xcb_xkb_state_notify_event_t&>(event);
      keyboard_.update_modifiers(notify.baseMods, notify.latchedMods, notify.lockedMods, notify.group);
      return;
    }
    default: return;
  }
}

KeyPress X11Keyboard::press(xcb_keycode_t keycode) {
  take_keymap();
  // Presses of 38, 38 give first_press, then repeat; 38, 39, 38 without releases give first_press
  // three times, since only the latest key is remembered.
  const KeyRepeat repeat = keycode == held_keycode_ ? KeyRepeat::repeat : KeyRepeat::first_press;
  held_keycode_ = keycode;
  return keyboard_.press(keycode, repeat);
}

void X11Keyboard::release(xcb_keycode_t keycode) {
  // Releasing an earlier key leaves the latest one repeating. X keycodes start at 8, so 0 can
  // stand for no key held.
  if (keycode == held_keycode_) held_keycode_ = 0;
}

}  // namespace egaview
