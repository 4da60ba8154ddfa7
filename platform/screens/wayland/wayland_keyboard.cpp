#include "platform/screens/wayland/wayland_keyboard.h"

#include <utility>

namespace egaview {

namespace {

// Wayland's key codes are evdev's; xkbcommon's are 8 more, as on X11.
constexpr std::uint32_t evdev_to_xkb_keycode = 8;

void ignore_seat_name(void*, wl_seat*, const char*) {}

void ignore_enter(void*, wl_keyboard*, std::uint32_t, wl_surface*, wl_array*) {}

}  // namespace

const wl_seat_listener WaylandKeyboard::seat_listener = {
    [](void* data, wl_seat*, std::uint32_t capabilities) {
      static_cast<WaylandKeyboard*>(data)->take_capabilities(capabilities);
    },
    ignore_seat_name,
};

const wl_keyboard_listener WaylandKeyboard::keyboard_listener = {
    [](void* data, wl_keyboard*, std::uint32_t format, int fd, std::uint32_t size_bytes) {
      static_cast<WaylandKeyboard*>(data)->take_keymap(format, Descriptor(fd), size_bytes);
    },
    ignore_enter,
    // leave: keys held while the window had the focus repeat no more.
    [](void* data, wl_keyboard*, std::uint32_t, wl_surface*) {
      static_cast<WaylandKeyboard*>(data)->stop_repeat();
    },
    [](void* data, wl_keyboard*, std::uint32_t, std::uint32_t, std::uint32_t key, std::uint32_t state) {
      static_cast<WaylandKeyboard*>(data)->take_key(key, state);
    },
    [](void* data, wl_keyboard*, std::uint32_t, std::uint32_t depressed, std::uint32_t latched,
       std::uint32_t locked, std::uint32_t group) {
      static_cast<WaylandKeyboard*>(data)->take_modifiers({depressed, latched, locked, group});
    },
    [](void* data, wl_keyboard*, std::int32_t rate_per_s, std::int32_t delay_ms) {
      auto* self = static_cast<WaylandKeyboard*>(data);
      self->repeat_rate_per_s_ = rate_per_s;
      self->repeat_delay_ms_ = delay_ms;
    },
};

WaylandKeyboard::WaylandKeyboard(std::function<void(const KeyPress&)> pressed)
    : pressed_(std::move(pressed)) {}

void WaylandKeyboard::follow_seat(wl_seat* seat) {
  seat_ = seat;
  wl_seat_add_listener(seat, &seat_listener, this);
}

void WaylandKeyboard::take_capabilities(std::uint32_t capabilities) {
  const bool has_keyboard = (capabilities & WL_SEAT_CAPABILITY_KEYBOARD) != 0;
  if (has_keyboard && !keyboard_) {
    keyboard_.reset(wl_seat_get_keyboard(seat_));
    wl_keyboard_add_listener(keyboard_.get(), &keyboard_listener, this);
  } else if (!has_keyboard) {
    release_keyboard();
  }
}

void WaylandKeyboard::release_keyboard() {
  stop_repeat();
  keyboard_.reset();
}

// A keymap that cannot be read or compiled leaves the one before: so one
// still waiting is compiled first.
void WaylandKeyboard::take_keymap(std::uint32_t format, Descriptor keymap, std::uint32_t size_bytes) {
  if (format != WL_KEYBOARD_KEYMAP_FORMAT_XKB_V1) return;
  compile_waiting_keymap();
  waiting_keymap_ = std::move(keymap);
  waiting_keymap_size_bytes_ = size_bytes;
}

void WaylandKeyboard::compile_waiting_keymap() {
  if (!waiting_keymap_.open()) return;
  xkb_.use_keymap_text(waiting_keymap_.get(), waiting_keymap_size_bytes_);
  waiting_keymap_.reset();
  if (waiting_modifiers_) {
    update_modifiers(*waiting_modifiers_);
    waiting_modifiers_.reset();
  }
}

// Each modifiers event gives the whole state, so only the last one given
// while a keymap waits counts.
void WaylandKeyboard::take_modifiers(const Modifiers& modifiers) {
  if (waiting_keymap_.open()) {
    waiting_modifiers_ = modifiers;
  } else {
    update_modifiers(modifiers);
  }
}

void WaylandKeyboard::update_modifiers(const Modifiers& modifiers) {
  xkb_.update_modifiers(modifiers.depressed, modifiers.latched, modifiers.locked, modifiers.group);
}

void WaylandKeyboard::take_key(std::uint32_t key, std::uint32_t state) {
  compile_waiting_keymap();
  const xkb_keycode_t keycode = key + evdev_to_xkb_keycode;
  if (state != WL_KEYBOARD_KEY_STATE_PRESSED) {
    if (held_keycode_ == keycode) stop_repeat();
    return;
  }
  const KeyPress press = xkb_.press(keycode, KeyRepeat::first_press);
  // Only a key that types repeats; a modifier pressed while another key is
  // held leaves that key repeating, as on a PC keyboard.
  if (press.action == KeyAction::key && repeat_rate_per_s_ > 0) {
    held_keycode_ = keycode;
    next_repeat_ = Clock::now() + std::chrono::milliseconds(repeat_delay_ms_);
  } else if (press.action != KeyAction::none) {
    stop_repeat();
  }
  pressed_(press);
}

std::optional<WaylandKeyboard::Clock::time_point> WaylandKeyboard::next_repeat() const {
  if (!held_keycode_ || repeat_rate_per_s_ <= 0) return std::nullopt;
  return next_repeat_;
}

void WaylandKeyboard::repeat_until(Clock::time_point now) {
  const std::optional<Clock::time_point> due = next_repeat();
  if (!due || *due > now) return;
  const auto period = std::chrono::microseconds(1'000'000 / repeat_rate_per_s_);
  // A wait that overslept gives one repeat, not a burst of them.
  next_repeat_ = now + period;
  pressed_(xkb_.press(*held_keycode_, KeyRepeat::repeat));
}

}  // namespace egaview
