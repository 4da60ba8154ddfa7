// Owners of the Wayland protocol objects the screen makes: one owner type a
// proxy kind, each released as its protocol asks (release where the version
// has it, else destroy), so that a member's destructor is its release and
// members declared in the order they are made are released in reverse.
#pragma once

#include <memory>

struct wl_buffer;
struct wl_callback;
struct wl_compositor;
struct wl_display;
struct wl_keyboard;
struct wl_output;
struct wl_registry;
struct wl_seat;
struct wl_shm;
struct wl_surface;
struct wp_fractional_scale_manager_v1;
struct wp_fractional_scale_v1;
struct wp_viewport;
struct wp_viewporter;
struct xdg_surface;
struct xdg_toplevel;
struct xdg_wm_base;
struct zxdg_decoration_manager_v1;
struct zxdg_toplevel_decoration_v1;

namespace egaview {

struct ReleaseProxy {
  // The connection: what is still queued is sent, then it is closed.
  void operator()(wl_display* display) const;
  void operator()(wl_registry* registry) const;
  void operator()(wl_compositor* compositor) const;
  void operator()(wl_shm* shm) const;
  void operator()(xdg_wm_base* wm_base) const;
  void operator()(wl_seat* seat) const;
  void operator()(wl_keyboard* keyboard) const;
  void operator()(wl_output* output) const;
  void operator()(zxdg_decoration_manager_v1* manager) const;
  void operator()(wp_viewporter* viewporter) const;
  void operator()(wp_fractional_scale_manager_v1* manager) const;
  void operator()(wl_surface* surface) const;
  void operator()(wp_viewport* viewport) const;
  void operator()(wp_fractional_scale_v1* fractional_scale) const;
  void operator()(xdg_surface* surface) const;
  void operator()(xdg_toplevel* toplevel) const;
  void operator()(zxdg_toplevel_decoration_v1* decoration) const;
  void operator()(wl_callback* callback) const;
  void operator()(wl_buffer* buffer) const;
};

template <typename Proxy>
using ProxyPointer = std::unique_ptr<Proxy, ReleaseProxy>;

}  // namespace egaview
