/*
 * Binds the compositor's globals as the registry announces them. Each announcement reaches bind,
 * which picks the proxy by interface name; outputs go to their own collection, which also hears of
 * removals. The constructor only registers the listener, so the proxies stay empty, and complete()
 * false, until the display's events are dispatched.
 */
#include "platform/screens/wayland/wayland_globals.h"

#include <fractional-scale-v1-client-protocol.h>
#include <viewporter-client-protocol.h>
#include <xdg-decoration-unstable-v1-client-protocol.h>
#include <xdg-shell-client-protocol.h>

#include <algorithm>
#include <string_view>
#include <utility>

namespace egaview {

namespace {

// The highest version of each global whose events the window handles.
constexpr std::uint32_t compositor_version = 4;  // wl_surface.damage_buffer
constexpr std::uint32_t seat_version = 5;        // wl_keyboard.repeat_info, wl_seat.release

// A compositor may take a window whose pings go unanswered for hung; the pong must carry the
// ping's serial.
const xdg_wm_base_listener wm_base_listener = {
    [](void*, xdg_wm_base* wm_base, std::uint32_t serial) { xdg_wm_base_pong(wm_base, serial); },
};

// Binds the global name once, at the lower of the version offered and the
// one wanted.
template <typename Proxy>
void bind_once(ProxyPointer<Proxy>& proxy, wl_registry* registry, std::uint32_t name,
               const wl_interface& interface, std::uint32_t offered, std::uint32_t wanted) {
  // The first global of an interface stays bound; a later one of the same interface is ignored.
  if (proxy) return;
  // Binding above the offered version is a protocol error, and above the wanted one unhandled
  // events could arrive: a seat offered at 9 is bound at 5, one offered at 3 at 3.
  proxy.reset(static_cast<Proxy*>(wl_registry_bind(registry, name, &interface, std::min(offered, wanted))));
}

}  // namespace

const wl_registry_listener WaylandGlobals::registry_listener = {
    [](void* data, wl_registry*, std::uint32_t name, const char* interface, std::uint32_t version) {
      static_cast<WaylandGlobals*>(data)->bind(name, interface, version);
    },
    [](void* data, wl_registry*, std::uint32_t name) {
      // The name is the number the output was announced under; a removed global that is no output
      // keeps its proxy here.
      static_cast<WaylandGlobals*>(data)->outputs.remove(name);
    },
};

WaylandGlobals::WaylandGlobals(wl_display* display, std::function<void(wl_seat*)> seat_bound,
                               std::function<void()> outputs_changed)
    : registry(wl_display_get_registry(display)),
      outputs(std::move(outputs_changed)),
      seat_bound_(std::move(seat_bound)) {
  // The listener holds this object's address, so the object must stay where it is while the
  // registry lives.
  wl_registry_add_listener(registry.get(), &registry_listener, this);
}

void WaylandGlobals::bind(std::uint32_t name, const char* interface, std::uint32_t version) {
  wl_registry* const at = registry.get();
  const std::string_view offered(interface);
  if (offered == wl_compositor_interface.name) {
    bind_once(compositor, at, name, wl_compositor_interface, version, compositor_version);
  } else if (offered == wl_shm_interface.name) {
    bind_once(shm, at, name, wl_shm_interface, version, 1);
  } else if (offered == xdg_wm_base_interface.name && !wm_base) {
    // The test for an empty proxy stands in the condition because bind_once returns silently when
    // bound, and a proxy takes a listener only once.
    bind_once(wm_base, at, name, xdg_wm_base_interface, version, 1);
    xdg_wm_base_add_listener(wm_base.get(), &wm_base_listener, nullptr);
  } else if (offered == wl_seat_interface.name && !seat) {
    bind_once(seat, at, name, wl_seat_interface, version, seat_version);
    // Runs inside the registry event, so globals announced after the seat are not bound yet.
    seat_bound_(seat.get());
  } else if (offered == zxdg_decoration_manager_v1_interface.name) {
    bind_once(decoration_manager, at, name, zxdg_decoration_manager_v1_interface, version, 1);
  } else if (offered == wp_viewporter_interface.name) {
    bind_once(viewporter, at, name, wp_viewporter_interface, version, 1);
  } else if (offered == wp_fractional_scale_manager_v1_interface.name) {
    bind_once(fractional_scale_manager, at, name, wp_fractional_scale_manager_v1_interface, version, 1);
  } else if (offered == wl_output_interface.name) {
    outputs.add(at, name, version);
  }
}

}  // namespace egaview
