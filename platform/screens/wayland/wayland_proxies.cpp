/*
 * Ends each kind of proxy with its own protocol call, the overload being picked by the pointer
 * type a ProxyPointer holds. unique_ptr calls no deleter for null, so none of them checks.
 * Requests made here are only queued, and the display's overload sends them, so the display has to
 * be released last.
 */
#include "platform/screens/wayland/wayland_proxies.h"

#include <fractional-scale-v1-client-protocol.h>
#include <viewporter-client-protocol.h>
#include <wayland-client.h>
#include <xdg-decoration-unstable-v1-client-protocol.h>
#include <xdg-shell-client-protocol.h>

#include <cstdint>

namespace egaview {

namespace {

// The first versions with a release request.
constexpr std::uint32_t seat_release_version = 5;
constexpr std::uint32_t keyboard_release_version = 3;
constexpr std::uint32_t output_release_version = 3;

}  // namespace

void ReleaseProxy::operator()(wl_display* display) const {
  // Disconnecting does not send the queue itself, so the flush has to come first.
  wl_display_flush(display);
  wl_display_disconnect(display);
}

void ReleaseProxy::operator()(wl_registry* registry) const { wl_registry_destroy(registry); }

void ReleaseProxy::operator()(wl_compositor* compositor) const { wl_compositor_destroy(compositor); }

void ReleaseProxy::operator()(wl_shm* shm) const { wl_shm_destroy(shm); }

// xdg_wm_base must outlive the xdg_surfaces made from it; destroying it earlier is a protocol
// error.
void ReleaseProxy::operator()(xdg_wm_base* wm_base) const { xdg_wm_base_destroy(wm_base); }

void ReleaseProxy::operator()(wl_seat* seat) const {
  // The version is the one the seat was bound at: at 4 it has no release request, and sending one
  // would be a protocol error.
  if (wl_seat_get_version(seat) >= seat_release_version) {
    wl_seat_release(seat);
  } else {
    wl_seat_destroy(seat);
  }
}

void ReleaseProxy::operator()(wl_keyboard* keyboard) const {
  // A keyboard takes its version from its seat, so under a seat at version 4 the keyboard is
  // released while the seat is destroyed.
  if (wl_keyboard_get_version(keyboard) >= keyboard_release_version) {
    wl_keyboard_release(keyboard);
  } else {
    wl_keyboard_destroy(keyboard);
  }
}

void ReleaseProxy::operator()(wl_output* output) const {
  if (wl_output_get_version(output) >= output_release_version) {
    wl_output_release(output);
  } else {
    wl_output_destroy(output);
  }
}

void ReleaseProxy::operator()(zxdg_decoration_manager_v1* manager) const {
  zxdg_decoration_manager_v1_destroy(manager);
}

void ReleaseProxy::operator()(wp_viewporter* viewporter) const { wp_viewporter_destroy(viewporter); }

void ReleaseProxy::operator()(wp_fractional_scale_manager_v1* manager) const {
  wp_fractional_scale_manager_v1_destroy(manager);
}

void ReleaseProxy::operator()(wl_surface* surface) const { wl_surface_destroy(surface); }

void ReleaseProxy::operator()(wp_viewport* viewport) const { wp_viewport_destroy(viewport); }

void ReleaseProxy::operator()(wp_fractional_scale_v1* fractional_scale) const {
  wp_fractional_scale_v1_destroy(fractional_scale);
}

// The toplevel has to go before its xdg_surface, and that before the wl_surface.
void ReleaseProxy::operator()(xdg_surface* surface) const { xdg_surface_destroy(surface); }

void ReleaseProxy::operator()(xdg_toplevel* toplevel) const { xdg_toplevel_destroy(toplevel); }

void ReleaseProxy::operator()(zxdg_toplevel_decoration_v1* decoration) const {
  zxdg_toplevel_decoration_v1_destroy(decoration);
}

// A callback destroyed before its done event never reaches its listener.
void ReleaseProxy::operator()(wl_callback* callback) const { wl_callback_destroy(callback); }

void ReleaseProxy::operator()(wl_buffer* buffer) const { wl_buffer_destroy(buffer); }

}  // namespace egaview
