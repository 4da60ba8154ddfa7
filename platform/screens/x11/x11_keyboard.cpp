/*
 * Keeps a keymap and modifier state inside the program in step with the X server's core keyboard,
 * and turns keycodes into key presses with them. open() comes first: it picks the device, selects
 * its XKB events and reads the keymap. From then on each XKB event either has the keymap read
 * again or replaces the modifiers, and press() translates with whatever those events left. press()
 * and release() share one held keycode, which tells a repeat from a new press.
 */
#include "platform/screens/x11/x11_keyboard.h"

#include <xkbcommon/xkbcommon-x11.h>

#include "platform/screens/x11/xcb_xkb.h"

namespace egaview {

namespace {

constexpr std::uint16_t keyboard_events =
    XCB_XKB_EVENT_TYPE_NEW_KEYBOARD_NOTIFY | XCB_XKB_EVENT_TYPE_MAP_NOTIFY | XCB_XKB_EVENT_TYPE_STATE_NOTIFY;
constexpr std::uint16_t every_map_part =
    XCB_XKB_MAP_PART_KEY_TYPES | XCB_XKB_MAP_PART_KEY_SYMS | XCB_XKB_MAP_PART_MODIFIER_MAP |
    XCB_XKB_MAP_PART_EXPLICIT_COMPONENTS | XCB_XKB_MAP_PART_KEY_ACTIONS | XCB_XKB_MAP_PART_KEY_BEHAVIORS |
    XCB_XKB_MAP_PART_VIRTUAL_MODS | XCB_XKB_MAP_PART_VIRTUAL_MOD_MAP;
constexpr std::uint16_t modifier_and_group_parts =
    XCB_XKB_STATE_PART_MODIFIER_BASE | XCB_XKB_STATE_PART_MODIFIER_LATCH | XCB_XKB_STATE_PART_MODIFIER_LOCK |
    XCB_XKB_STATE_PART_GROUP_BASE | XCB_XKB_STATE_PART_GROUP_LATCH | XCB_XKB_STATE_PART_GROUP_LOCK;

// The fields every XKB event starts with.
struct XkbEventHead {
  std::uint8_t response_type;
  // Every XKB event arrives under the same response_type; this byte tells the kinds apart.
  std::uint8_t xkb_type;
  std::uint16_t sequence;
  xcb_timestamp_t time;
  std::uint8_t device_id;
};

}  // namespace

bool X11Keyboard::open(xcb_connection_t* connection) {
  connection_ = connection;
  std::uint8_t first_error = 0;
  if (!xkb_x11_setup_xkb_extension(connection, XKB_X11_MIN_MAJOR_XKB_VERSION, XKB_X11_MIN_MINOR_XKB_VERSION,
                                   XKB_X11_SETUP_XKB_EXTENSION_NO_FLAGS, nullptr, nullptr, &first_event_,
                                   &first_error)) {
    return false;
  }
  device_id_ = xkb_x11_get_core_keyboard_device_id(connection);
  // A failure is -1, so the sign is checked before the id is narrowed for the XCB calls.
  if (device_id_ < 0) return false;
  const auto device = static_cast<xcb_xkb_device_spec_t>(device_id_);
  xcb_xkb_select_events_details_t details{};
  details.affectNewKeyboard = XCB_XKB_NKN_DETAIL_KEYCODES;
  details.newKeyboardDetails = XCB_XKB_NKN_DETAIL_KEYCODES;
  details.affectState = modifier_and_group_parts;
  details.stateDetails = modifier_and_group_parts;
  // Selected before the keymap is read: a change made between the two still arrives as an event
  // and has the keymap read again.
  xcb_xkb_select_events_aux(connection, device, keyboard_events, 0, 0, every_map_part, every_map_part,
                            &details);
  // A held key then repeats as presses alone, so that a repeat can be told
  // from a new press.
  const xcb_xkb_per_client_flags_cookie_t flags =
      xcb_xkb_per_client_flags(connection, device, XCB_XKB_PER_CLIENT_FLAG_DETECTABLE_AUTO_REPEAT,
                               XCB_XKB_PER_CLIENT_FLAG_DETECTABLE_AUTO_REPEAT, 0, 0, 0);
  xcb_discard_reply(connection, flags.sequence);
  read_keymap();
  return true;
}

void X11Keyboard::read_keymap() {
  xkb_keymap* keymap = xkb_x11_keymap_new_from_device(keyboard_.context(), connection_, device_id_,
                                                      XKB_KEYMAP_COMPILE_NO_FLAGS);
  // On failure the keymap already in use stays.
  if (keymap == nullptr) return;
  // The state is taken from the device too, so that a modifier already down or locked, such as
  // Caps Lock, counts at once.
  keyboard_.use_keymap(keymap, xkb_x11_state_new_from_device(keymap, connection_, device_id_));
}

bool X11Keyboard::is_xkb_event(const xcb_generic_event_t& event) const {
  // The mask drops the bit that marks events sent by other clients. Errors have response_type 0,
  // which an unset first_event_ would match.
  return first_event_ != 0 && (event.response_type & 0x7F) == first_event_;
}

void X11Keyboard::handle_xkb_event(const xcb_generic_event_t& event) {
  const auto& head = reinterpret_cast<const XkbEventHead&>(event);
  if (head.device_id != device_id_) return;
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
  // Keycode 38 pressed twice without a release gives first_press, then repeat; 38, 39, 38 gives
  // first_press three times, as just the latest key is remembered.
  const KeyRepeat repeat = keycode == held_keycode_ ? KeyRepeat::repeat : KeyRepeat::first_press;
  held_keycode_ = keycode;
  return keyboard_.press(keycode, repeat);
}

void X11Keyboard::release(xcb_keycode_t keycode) {
  // Releasing an earlier key leaves the latest one held, so its repeats still count as repeats.
  if (keycode == held_keycode_) held_keycode_ = 0;
}

}  // namespace egaview
