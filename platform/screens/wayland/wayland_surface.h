// The window itself: its surface, its role (an xdg toplevel with the
// compositor's frame, or libdecor's frame where the compositor draws none),
// its scale and its buffers, and what it shows. Changes are gathered as the
// compositor's events come and drawn by update(), after each round of
// events: the last configure of a round wins, and a frame is drawn only
// once the compositor has shown the one before (its frame callback), so
// that no burst of keys or configures can queue more than a frame.
#pragma once

#include <wayland-client.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/screens/scale_screen.h"
#include "platform/screens/wayland/libdecor_window.h"
#include "platform/screens/wayland/shm_buffers.h"
#include "platform/screens/wayland/wayland_globals.h"
#include "platform/screens/wayland/wayland_proxies.h"
#include "platform/services/framebuffer.h"

struct wp_fractional_scale_v1_listener;
struct xdg_surface_listener;
struct xdg_toplevel_listener;

namespace egaview {

class WaylandSurface {
 public:
  // A window of 640 x 480 with the title (UTF-8, sent with the first frame),
  // committed bare so that the compositor configures it; closed is called
  // when the user closes it.
  // globals outlive it.
  WaylandSurface(wl_display* display, WaylandGlobals& globals, std::string_view title,
                 std::function<void()> closed);
  WaylandSurface(const WaylandSurface&) = delete;
  WaylandSurface& operator=(const WaylandSurface&) = delete;

  // Whether the compositor has configured the window once: until then
  // nothing is drawn.
  bool configured() const { return configured_; }

  // The title (UTF-8) from the next update on, sent only when it differs
  // from the one the compositor has.
  void set_title(std::string title);
  // The frame to show from the next update on. Nothing is drawn before the
  // first show or map, so that the window appears with its first picture.
  void show(const Framebuffer& frame);
  // Lets the next update draw the window even if no frame was shown: black.
  void map() { mapped_ = true; }
  // Asks for the other state than the one last asked for.
  void toggle_fullscreen();
  // The outputs' scale or sizes may have changed.
  void outputs_changed() { frame_wanted_ = true; }

  // Sends what is due, once the compositor has shown the last frame: the
  // title, then the frame at the window's last configured size. Ends the
  // program (status 1, a line on standard error) when no shared memory can
  // be had for the frame, so that the window never shows a stale one.
  void update();

 private:
  static const wl_surface_listener surface_listener;
  static const xdg_surface_listener role_listener;
  static const xdg_toplevel_listener toplevel_listener;
  static const wp_fractional_scale_v1_listener fractional_scale_listener;
  static const wl_callback_listener frame_listener;
  static const wl_callback_listener toggle_sent_listener;

  void take_toplevel_configure(std::int32_t width, std::int32_t height, const wl_array* states);
  ContentConfigure settle(const ContentConfigure& asked);
  void draw(ShmBuffer& buffer, const BufferSize& size, int scale);

  wl_display* display_;
  WaylandGlobals& globals_;
  std::function<void()> closed_;
  OutputPalette palette_;

  // The window's size in surface units, and the size it had before it went
  // fullscreen, to go back to when the compositor leaves the size to it.
  int width_;
  int height_;
  int windowed_width_;
  int windowed_height_;
  bool fullscreen_ = false;
  // The state the last toggle asked for.
  bool asked_fullscreen_ = false;
  // The last xdg_toplevel.configure, taken at the xdg_surface.configure
  // that ends its round.
  ContentConfigure toplevel_configure_;
  std::optional<std::uint32_t> unacked_serial_;
  bool configured_ = false;
  std::uint32_t fractional_scale_120ths_ = 0;

  // What the last frame drawn was drawn for.
  struct DrawnAs {
    BufferSize size;
    int scale = 1;
    bool fractional = false;
    bool operator==(const DrawnAs&) const = default;
  };

  Framebuffer frame_;
  // Something may have changed what is to be drawn: the frame, the size,
  // the scale.
  bool frame_wanted_ = true;
  // The frame differs from the one drawn last.
  bool frame_changed_ = true;
  bool mapped_ = false;
  std::optional<DrawnAs> drawn_as_;
  std::string title_;
  std::string sent_title_;

  // Released in the reverse of this order: the roles before the surface,
  // the buffers after it.
  ShmBuffers buffers_;
  ProxyPointer<wl_surface> surface_;
  ProxyPointer<wp_viewport> viewport_;
  ProxyPointer<wp_fractional_scale_v1> fractional_scale_;
  // Instead of xdg_surface_ and toplevel_, where the compositor draws no
  // frame.
  std::unique_ptr<LibdecorWindow> decorated_;
  ProxyPointer<xdg_surface> xdg_surface_;
  ProxyPointer<xdg_toplevel> toplevel_;
  ProxyPointer<zxdg_toplevel_decoration_v1> decoration_;
  // The frame callback of the last frame, until the compositor has shown it.
  ProxyPointer<wl_callback> frame_shown_;
  // A round trip after the last toggle, until the compositor has taken it.
  ProxyPointer<wl_callback> toggle_sent_;
};

}  // namespace egaview
