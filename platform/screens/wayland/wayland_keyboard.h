// The seat's keyboard on Wayland: its keymap, which the compositor may send
// again at any time (a virtual keyboard sends one before every key), its
// modifiers, its key presses through the window screens' xkbcommon keyboard,
// and the repeat of a held key, which a Wayland client makes itself at the
// rate the compositor gives.
#pragma once

#include <wayland-client.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>

#include "platform/screens/wayland/descriptor.h"
#include "platform/screens/wayland/wayland_proxies.h"
#include "platform/screens/xkb/xkb_keyboard.h"

namespace egaview {

class WaylandKeyboard {
 public:
  using Clock = std::chrono::steady_clock;

  // pressed gets each key press and each repeat of a held key, in order.
  explicit WaylandKeyboard(std::function<void(const KeyPress&)> pressed);
  WaylandKeyboard(const WaylandKeyboard&) = delete;
  WaylandKeyboard& operator=(const WaylandKeyboard&) = delete;

  // Takes the seat's keyboard whenever the seat has one. The seat is the
  // caller's; it outlives this object.
  void follow_seat(wl_seat* seat);

  // When the held key repeats next; none while no key is held or the
  // compositor asks for no repeat.
  std::optional<Clock::time_point> next_repeat() const;
  // Gives the repeats of the held key due by now.
  void repeat_until(Clock::time_point now);

 private:
  static const wl_seat_listener seat_listener;
  static const wl_keyboard_listener keyboard_listener;

  // wl_keyboard.modifiers: the whole state each time.
  struct Modifiers {
    std::uint32_t depressed;
    std::uint32_t latched;
    std::uint32_t locked;
    std::uint32_t group;
  };

  void take_capabilities(std::uint32_t capabilities);
  void release_keyboard();
  // A keymap is compiled (a few milliseconds, and about half a megabyte)
  // only when a key press needs it, so that it costs nothing before the
  // first frame, nor at all in a run that gets no key from the window.
  void take_keymap(std::uint32_t format, Descriptor keymap, std::uint32_t size_bytes);
  // Compiles the keymap the compositor sent last, if it is still waiting,
  // and applies the modifiers given since.
  void compile_waiting_keymap();
  void take_modifiers(const Modifiers& modifiers);
  void update_modifiers(const Modifiers& modifiers);
  void take_key(std::uint32_t key, std::uint32_t state);
  void stop_repeat() { held_keycode_.reset(); }

  std::function<void(const KeyPress&)> pressed_;
  wl_seat* seat_ = nullptr;
  ProxyPointer<wl_keyboard> keyboard_;
  XkbKeyboard xkb_;
  Descriptor waiting_keymap_;
  std::uint32_t waiting_keymap_size_bytes_ = 0;
  std::optional<Modifiers> waiting_modifiers_;
  std::optional<xkb_keycode_t> held_keycode_;
  Clock::time_point next_repeat_{};
  // wl_keyboard's defaults until the compositor says otherwise.
  std::int32_t repeat_rate_per_s_ = 25;
  std::int32_t repeat_delay_ms_ = 600;
};

}  // namespace egaview
