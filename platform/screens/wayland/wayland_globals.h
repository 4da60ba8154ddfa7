// The compositor's globals the window binds: those it needs (wl_compositor,
// wl_shm, xdg_wm_base), those it uses when offered (the seat, server-side
// decorations, the viewporter and the fractional scale) and the outputs.
#pragma once

#include <wayland-client.h>

#include <cstdint>
#include <functional>

#include "platform/screens/wayland/wayland_outputs.h"
#include "platform/screens/wayland/wayland_proxies.h"

namespace egaview {

class WaylandGlobals {
 public:
  // seat_bound is called with the seat once it is bound; outputs_changed
  // whenever the outputs' bounds may have changed.
  WaylandGlobals(wl_display* display, std::function<void(wl_seat*)> seat_bound,
                 std::function<void()> outputs_changed);
  WaylandGlobals(const WaylandGlobals&) = delete;
  WaylandGlobals& operator=(const WaylandGlobals&) = delete;

  // Whether the compositor offers what the window cannot do without.
  bool complete() const { return compositor && shm && wm_base; }

  // In the order bound; released in reverse.
  ProxyPointer<wl_registry> registry;
  ProxyPointer<wl_compositor> compositor;
  ProxyPointer<wl_shm> shm;
  ProxyPointer<xdg_wm_base> wm_base;
  ProxyPointer<wl_seat> seat;
  ProxyPointer<zxdg_decoration_manager_v1> decoration_manager;
  ProxyPointer<wp_viewporter> viewporter;
  ProxyPointer<wp_fractional_scale_manager_v1> fractional_scale_manager;
  WaylandOutputs outputs;

 private:
  static const wl_registry_listener registry_listener;
  void bind(std::uint32_t name, const char* interface, std::uint32_t version);

  std::function<void(wl_seat*)> seat_bound_;
};

}  // namespace egaview
