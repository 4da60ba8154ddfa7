#include "platform/screens/wayland/wayland_screen.h"

#include <fractional-scale-v1-client-protocol.h>
#include <poll.h>
#include <viewporter-client-protocol.h>
#include <wayland-client.h>
#include <xdg-decoration-unstable-v1-client-protocol.h>
#include <xdg-shell-client-protocol.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/screens/scale_screen.h"
#include "platform/screens/wayland/libdecor_window.h"
#include "platform/screens/wayland/shm_buffers.h"
#include "platform/screens/wayland/wayland_keyboard.h"
#include "platform/screens/window_system_lost.h"
#include "platform/screens/window_title.h"
#include "platform/services/waits.h"

namespace egaview {

namespace {

using Clock = std::chrono::steady_clock;

constexpr int window_width_px = 640;
constexpr int window_height_px = 480;

// The name of the desktop entry, by which the desktop finds the icon.
constexpr const char* app_id = "egaview";

// wp_fractional_scale_v1 gives the scale in 120ths.
constexpr std::uint32_t fractional_scale_denominator = 120;

// The highest version of each global whose events the screen handles.
constexpr std::uint32_t compositor_version = 4;  // wl_surface.damage_buffer
constexpr std::uint32_t seat_version = 5;        // wl_keyboard.repeat_info, wl_seat.release
constexpr std::uint32_t output_version = 3;      // wl_output.scale and done, wl_output.release
constexpr std::uint32_t output_release_version = 3;
constexpr std::uint32_t seat_release_version = 5;

// The palette as XRGB8888 pixels, which are 0x00RRGGBB.
OutputPalette xrgb_palette() {
  OutputPalette palette{};
  for (std::size_t code = 0; code < palette.size(); ++code) palette[code] = ega_palette_rgb[code];
  return palette;
}

constexpr std::uint32_t black_pixel = 0;

// A window of that many surface units at a scale given in 120ths is that
// many buffer pixels, rounded half away from zero as the protocol asks.
int fractionally_scaled(int units, std::uint32_t scale_120ths) {
  return static_cast<int>(
      (static_cast<std::int64_t>(units) * scale_120ths + fractional_scale_denominator / 2) /
      fractional_scale_denominator);
}

struct Output {
  wl_output* output = nullptr;
  std::uint32_t name = 0;
  // The scale is taken at the done that ends each round of the output's
  // events.
  int scale = 1;
  int pending_scale = 1;
};

class WaylandScreen final : public Screen {
 public:
  WaylandScreen() : keyboard_([this](const KeyPress& press) { take_key_press(press); }) {}
  ~WaylandScreen() override { close(); }
  WaylandScreen(const WaylandScreen&) = delete;
  WaylandScreen& operator=(const WaylandScreen&) = delete;

  bool open(std::string_view title) override;
  void set_title(std::string_view title) override;
  void present(const Framebuffer& frame) override;
  // Each key press and each repeat of a held key gives its key text;
  // Alt+Enter toggles fullscreen. The wait polls the compositor's
  // connection and input_descriptor together, and lasts until a key, the
  // window's close, input_descriptor readable, a signal or the end of
  // wait_ms.
  ScreenState wait_for_events(int wait_ms, int input_descriptor, std::deque<std::string>& keys) override;
  void close() override;

 private:
  enum class PollEnd { screen_events, input_or_signal };

  static const wl_registry_listener registry_listener;
  static const wl_output_listener output_listener;
  static const wl_surface_listener surface_listener;
  static const xdg_wm_base_listener wm_base_listener;
  static const xdg_surface_listener window_surface_listener;
  static const xdg_toplevel_listener toplevel_listener;
  static const wp_fractional_scale_v1_listener fractional_scale_listener;

  void bind_global(wl_registry* registry, std::uint32_t name, const char* interface, std::uint32_t version);
  void remove_global(std::uint32_t name);
  bool create_window(std::string_view title);
  void take_toplevel_configure(std::int32_t width, std::int32_t height, const wl_array* states);
  void take_surface_configure(std::uint32_t serial);
  ContentConfigure settle_size(const ContentConfigure& asked);
  void draw_configured();
  void take_key_press(const KeyPress& press);
  void toggle_fullscreen();
  void update_scale();
  void draw();
  PollEnd poll_once(int timeout_ms, int input_descriptor);
  void dispatch_pending();
  [[noreturn]] void connection_lost();

  wl_display* display_ = nullptr;
  wl_registry* registry_ = nullptr;
  wl_compositor* compositor_ = nullptr;
  wl_shm* shm_ = nullptr;
  xdg_wm_base* wm_base_ = nullptr;
  wl_seat* seat_ = nullptr;
  zxdg_decoration_manager_v1* decoration_manager_ = nullptr;
  wp_viewporter* viewporter_ = nullptr;
  wp_fractional_scale_manager_v1* fractional_scale_manager_ = nullptr;
  std::vector<std::unique_ptr<Output>> outputs_;

  wl_surface* surface_ = nullptr;
  xdg_surface* xdg_surface_ = nullptr;
  xdg_toplevel* toplevel_ = nullptr;
  zxdg_toplevel_decoration_v1* decoration_ = nullptr;
  // The frame of our own, where the compositor draws none; instead of
  // xdg_surface_ and toplevel_.
  std::unique_ptr<LibdecorWindow> decorated_;
  wp_viewport* viewport_ = nullptr;
  wp_fractional_scale_v1* fractional_scale_ = nullptr;
  std::vector<wl_output*> entered_outputs_;
  std::unique_ptr<ShmBuffers> buffers_;
  WaylandKeyboard keyboard_;

  // The window's size in surface units, and the size it had before it went
  // fullscreen, to go back to when the compositor leaves the size to it.
  int width_ = window_width_px;
  int height_ = window_height_px;
  int windowed_width_ = window_width_px;
  int windowed_height_ = window_height_px;
  std::int32_t configured_width_ = 0;
  std::int32_t configured_height_ = 0;
  bool configured_fullscreen_ = false;
  bool fullscreen_ = false;
  bool configured_ = false;
  int buffer_scale_ = 1;
  std::uint32_t fractional_scale_120ths_ = 0;

  Framebuffer frame_;
  OutputPalette palette_ = xrgb_palette();
  // A frame that found no buffer free, drawn when one is released.
  bool draw_waiting_ = false;
  bool closed_ = false;
  // Where the keys typed go during a wait; none outside one.
  std::deque<std::string>* keys_ = nullptr;
};

const wl_registry_listener WaylandScreen::registry_listener = {
    [](void* data, wl_registry* registry, std::uint32_t name, const char* interface, std::uint32_t version) {
      static_cast<WaylandScreen*>(data)->bind_global(registry, name, interface, version);
    },
    [](void* data, wl_registry*, std::uint32_t name) {
      static_cast<WaylandScreen*>(data)->remove_global(name);
    },
};

const wl_output_listener WaylandScreen::output_listener = {
    [](void*, wl_output*, std::int32_t, std::int32_t, std::int32_t, std::int32_t, std::int32_t, const char*,
       const char*, std::int32_t) {},
    [](void*, wl_output*, std::uint32_t, std::int32_t, std::int32_t, std::int32_t) {},
    // done: the round of changes is complete.
    [](void* data, wl_output* output) {
      auto* self = static_cast<WaylandScreen*>(data);
      for (const auto& known : self->outputs_) {
        if (known->output == output) known->scale = known->pending_scale;
      }
      self->update_scale();
    },
    [](void* data, wl_output* output, std::int32_t scale) {
      for (const auto& known : static_cast<WaylandScreen*>(data)->outputs_) {
        if (known->output == output) known->pending_scale = std::max(scale, 1);
      }
    },
    [](void*, wl_output*, const char*) {},
    [](void*, wl_output*, const char*) {},
};

const wl_surface_listener WaylandScreen::surface_listener = {
    [](void* data, wl_surface*, wl_output* output) {
      auto* self = static_cast<WaylandScreen*>(data);
      self->entered_outputs_.push_back(output);
      self->update_scale();
    },
    [](void* data, wl_surface*, wl_output* output) {
      auto* self = static_cast<WaylandScreen*>(data);
      std::erase(self->entered_outputs_, output);
      self->update_scale();
    },
};

const xdg_wm_base_listener WaylandScreen::wm_base_listener = {
    [](void*, xdg_wm_base* wm_base, std::uint32_t serial) { xdg_wm_base_pong(wm_base, serial); },
};

const xdg_surface_listener WaylandScreen::window_surface_listener = {
    [](void* data, xdg_surface*, std::uint32_t serial) {
      static_cast<WaylandScreen*>(data)->take_surface_configure(serial);
    },
};

const xdg_toplevel_listener WaylandScreen::toplevel_listener = {
    [](void* data, xdg_toplevel*, std::int32_t width, std::int32_t height, wl_array* states) {
      static_cast<WaylandScreen*>(data)->take_toplevel_configure(width, height, states);
    },
    [](void* data, xdg_toplevel*) { static_cast<WaylandScreen*>(data)->closed_ = true; },
    [](void*, xdg_toplevel*, std::int32_t, std::int32_t) {},
    [](void*, xdg_toplevel*, wl_array*) {},
};

const wp_fractional_scale_v1_listener WaylandScreen::fractional_scale_listener = {
    [](void* data, wp_fractional_scale_v1*, std::uint32_t scale_120ths) {
      auto* self = static_cast<WaylandScreen*>(data);
      if (self->fractional_scale_120ths_ == scale_120ths) return;
      self->fractional_scale_120ths_ = scale_120ths;
      self->draw();
    },
};

template <typename Proxy>
Proxy* bind(wl_registry* registry, std::uint32_t name, const wl_interface& interface, std::uint32_t offered,
            std::uint32_t wanted) {
  return static_cast<Proxy*>(wl_registry_bind(registry, name, &interface, std::min(offered, wanted)));
}

void WaylandScreen::bind_global(wl_registry* registry, std::uint32_t name, const char* interface,
                                std::uint32_t version) {
  const std::string_view offered(interface);
  if (offered == wl_compositor_interface.name && compositor_ == nullptr) {
    compositor_ = bind<wl_compositor>(registry, name, wl_compositor_interface, version, compositor_version);
  } else if (offered == wl_shm_interface.name && shm_ == nullptr) {
    shm_ = bind<wl_shm>(registry, name, wl_shm_interface, version, 1);
  } else if (offered == xdg_wm_base_interface.name && wm_base_ == nullptr) {
    wm_base_ = bind<xdg_wm_base>(registry, name, xdg_wm_base_interface, version, 1);
    xdg_wm_base_add_listener(wm_base_, &wm_base_listener, this);
  } else if (offered == wl_seat_interface.name && seat_ == nullptr) {
    seat_ = bind<wl_seat>(registry, name, wl_seat_interface, version, seat_version);
    keyboard_.follow_seat(seat_);
  } else if (offered == zxdg_decoration_manager_v1_interface.name && decoration_manager_ == nullptr) {
    decoration_manager_ =
        bind<zxdg_decoration_manager_v1>(registry, name, zxdg_decoration_manager_v1_interface, version, 1);
  } else if (offered == wp_viewporter_interface.name && viewporter_ == nullptr) {
    viewporter_ = bind<wp_viewporter>(registry, name, wp_viewporter_interface, version, 1);
  } else if (offered == wp_fractional_scale_manager_v1_interface.name &&
             fractional_scale_manager_ == nullptr) {
    fractional_scale_manager_ = bind<wp_fractional_scale_manager_v1>(
        registry, name, wp_fractional_scale_manager_v1_interface, version, 1);
  } else if (offered == wl_output_interface.name && version >= 2) {
    auto output = std::make_unique<Output>();
    output->output = bind<wl_output>(registry, name, wl_output_interface, version, output_version);
    output->name = name;
    wl_output_add_listener(output->output, &output_listener, this);
    outputs_.push_back(std::move(output));
  }
}

void release_output(wl_output* output) {
  if (wl_output_get_version(output) >= output_release_version) {
    wl_output_release(output);
  } else {
    wl_output_destroy(output);
  }
}

void WaylandScreen::remove_global(std::uint32_t name) {
  std::erase_if(outputs_, [&](const std::unique_ptr<Output>& output) {
    if (output->name != name) return false;
    std::erase(entered_outputs_, output->output);
    release_output(output->output);
    return true;
  });
  update_scale();
}

bool WaylandScreen::open(std::string_view title) {
  display_ = wl_display_connect(nullptr);
  if (display_ == nullptr) return false;
  registry_ = wl_display_get_registry(display_);
  wl_registry_add_listener(registry_, &registry_listener, this);
  // The first round trip gives the globals, the second what they tell of
  // themselves when bound (the outputs' scales, the seat's keyboard).
  if (wl_display_roundtrip(display_) < 0 || compositor_ == nullptr || shm_ == nullptr ||
      wm_base_ == nullptr || wl_display_roundtrip(display_) < 0 || !create_window(title)) {
    close();
    return false;
  }
  return true;
}

bool WaylandScreen::create_window(std::string_view title) {
  buffers_ = std::make_unique<ShmBuffers>(shm_, [this] {
    if (draw_waiting_) draw();
  });
  surface_ = wl_compositor_create_surface(compositor_);
  wl_surface_add_listener(surface_, &surface_listener, this);
  if (viewporter_ != nullptr && fractional_scale_manager_ != nullptr) {
    viewport_ = wp_viewporter_get_viewport(viewporter_, surface_);
    fractional_scale_ =
        wp_fractional_scale_manager_v1_get_fractional_scale(fractional_scale_manager_, surface_);
    wp_fractional_scale_v1_add_listener(fractional_scale_, &fractional_scale_listener, this);
  }
  update_scale();
  if (decoration_manager_ == nullptr) {
    decorated_ =
        LibdecorWindow::decorate(display_, surface_, app_id, title,
                                 {[this](const ContentConfigure& asked) { return settle_size(asked); },
                                  [this] { draw_configured(); }, [this] { closed_ = true; }});
  }
  if (!decorated_) {
    xdg_surface_ = xdg_wm_base_get_xdg_surface(wm_base_, surface_);
    xdg_surface_add_listener(xdg_surface_, &window_surface_listener, this);
    toplevel_ = xdg_surface_get_toplevel(xdg_surface_);
    xdg_toplevel_add_listener(toplevel_, &toplevel_listener, this);
    xdg_toplevel_set_app_id(toplevel_, app_id);
    set_title(title);
    if (decoration_manager_ != nullptr) {
      decoration_ = zxdg_decoration_manager_v1_get_toplevel_decoration(decoration_manager_, toplevel_);
      zxdg_toplevel_decoration_v1_set_mode(decoration_, ZXDG_TOPLEVEL_DECORATION_V1_MODE_SERVER_SIDE);
    }
    // Before its first buffer the surface is committed bare; the compositor
    // answers with the first configure, whose handling draws the black
    // screen.
    wl_surface_commit(surface_);
  }
  while (!configured_) {
    if (wl_display_dispatch(display_) < 0) return false;
  }
  return !closed_;
}

void WaylandScreen::set_title(std::string_view title) {
  const std::string utf8_title = as_utf8_title(title);
  if (decorated_) {
    decorated_->set_title(utf8_title);
  } else if (toplevel_ != nullptr) {
    xdg_toplevel_set_title(toplevel_, utf8_title.c_str());
  }
}

void WaylandScreen::present(const Framebuffer& frame) {
  frame_ = frame;
  draw();
  // Sent now, without waiting; what does not fit the socket goes at the
  // next wait.
  wl_display_flush(display_);
}

void WaylandScreen::take_toplevel_configure(std::int32_t width, std::int32_t height, const wl_array* states) {
  configured_width_ = width;
  configured_height_ = height;
  configured_fullscreen_ = false;
  const auto* state = static_cast<const std::uint32_t*>(states->data);
  for (std::size_t i = 0; i < states->size / sizeof(std::uint32_t); ++i) {
    if (state[i] == XDG_TOPLEVEL_STATE_FULLSCREEN) configured_fullscreen_ = true;
  }
}

void WaylandScreen::take_surface_configure(std::uint32_t serial) {
  xdg_surface_ack_configure(xdg_surface_, serial);
  settle_size({configured_width_, configured_height_, configured_fullscreen_});
  draw_configured();
}

// A size of 0 leaves the size to the window: the one it had before
// fullscreen, or 640 x 480 at first.
ContentConfigure WaylandScreen::settle_size(const ContentConfigure& asked) {
  fullscreen_ = asked.fullscreen;
  if (asked.width > 0 && asked.height > 0) {
    width_ = asked.width;
    height_ = asked.height;
  } else if (!fullscreen_) {
    width_ = windowed_width_;
    height_ = windowed_height_;
  }
  if (!fullscreen_) {
    windowed_width_ = width_;
    windowed_height_ = height_;
  }
  return {width_, height_, fullscreen_};
}

void WaylandScreen::draw_configured() {
  configured_ = true;
  draw();
  // The acknowledgement counts from the next commit, which the compositor
  // may wait for before it shows the window; with no buffer free it is
  // committed over the one shown, and the frame follows at a release.
  if (draw_waiting_) wl_surface_commit(surface_);
}

void WaylandScreen::take_key_press(const KeyPress& press) {
  switch (press.action) {
    case KeyAction::key:
      if (keys_ != nullptr) keys_->push_back(press.key_text);
      return;
    case KeyAction::fullscreen_toggle: toggle_fullscreen(); return;
    case KeyAction::none: return;
  }
}

void WaylandScreen::toggle_fullscreen() {
  if (decorated_) {
    decorated_->set_fullscreen(!fullscreen_);
  } else if (fullscreen_) {
    xdg_toplevel_unset_fullscreen(toplevel_);
  } else {
    xdg_toplevel_set_fullscreen(toplevel_, nullptr);
  }
}

// The window is drawn at the highest scale of the outputs it is on; before
// it is on one, at the highest of all, so that a single HiDPI output gets
// its first frame at device pixels already.
void WaylandScreen::update_scale() {
  int scale = 1;
  for (const auto& output : outputs_) {
    const bool entered =
        std::find(entered_outputs_.begin(), entered_outputs_.end(), output->output) != entered_outputs_.end();
    if (entered || entered_outputs_.empty()) scale = std::max(scale, output->scale);
  }
  if (scale == buffer_scale_) return;
  buffer_scale_ = scale;
  draw();
}

// Draws the frame whole at device pixels into a buffer the compositor is
// not reading; when both are busy, the release of one draws it.
void WaylandScreen::draw() {
  if (!configured_ || buffers_ == nullptr) return;
  const bool fractional = viewport_ != nullptr && fractional_scale_120ths_ != 0;
  const int width_px =
      fractional ? fractionally_scaled(width_, fractional_scale_120ths_) : width_ * buffer_scale_;
  const int height_px =
      fractional ? fractionally_scaled(height_, fractional_scale_120ths_) : height_ * buffer_scale_;
  ShmBuffer* const buffer = buffers_->free_buffer(width_px, height_px);
  draw_waiting_ = buffer == nullptr;
  if (buffer == nullptr) return;
  const PixelRows rows = buffer->rows();
  clear_outside_screen_area(rows, black_pixel);
  draw_screen_area(frame_, palette_, rows);
  wl_surface_attach(surface_, buffer->buffer(), 0, 0);
  if (fractional) {
    wl_surface_set_buffer_scale(surface_, 1);
    wp_viewport_set_destination(viewport_, width_, height_);
  } else {
    wl_surface_set_buffer_scale(surface_, buffer_scale_);
  }
  wl_surface_damage_buffer(surface_, 0, 0, width_px, height_px);
  wl_surface_commit(surface_);
  buffer->busy = true;
}

ScreenState WaylandScreen::wait_for_events(int wait_ms, int input_descriptor, std::deque<std::string>& keys) {
  keys_ = &keys;
  const std::size_t keys_before = keys.size();
  const WaitDeadline wait(wait_ms);
  const std::optional<Clock::time_point> deadline = wait.deadline();
  dispatch_pending();
  for (;;) {
    keyboard_.repeat_until(Clock::now());
    if (closed_ || keys.size() != keys_before) break;
    std::optional<Clock::time_point> until = deadline;
    if (const std::optional<Clock::time_point> repeat = keyboard_.next_repeat(); repeat) {
      until = until ? std::min(*until, *repeat) : *repeat;
    }
    int timeout_ms = no_time_limit_ms;
    if (until) timeout_ms = milliseconds_left(*until);
    if (poll_once(timeout_ms, input_descriptor) == PollEnd::input_or_signal) break;
    if (wait.passed()) {
      keyboard_.repeat_until(Clock::now());
      break;
    }
  }
  keys_ = nullptr;
  return closed_ ? ScreenState::closed : ScreenState::open;
}

// One poll of the connection and input_descriptor together, libwayland's
// way for a program with a loop of its own: the events read are queued,
// then dispatched.
WaylandScreen::PollEnd WaylandScreen::poll_once(int timeout_ms, int input_descriptor) {
  while (wl_display_prepare_read(display_) != 0) dispatch_pending();
  short display_events = POLLIN;
  if (wl_display_flush(display_) < 0) {
    if (errno != EAGAIN) {
      wl_display_cancel_read(display_);
      connection_lost();
    }
    display_events |= POLLOUT;
  }
  pollfd entries[2] = {{wl_display_get_fd(display_), display_events, 0}, {input_descriptor, POLLIN, 0}};
  const nfds_t watched = input_descriptor != no_descriptor ? 2 : 1;
  const int ready = poll(entries, watched, timeout_ms);
  if (ready > 0 && (entries[0].revents & (POLLIN | POLLERR | POLLHUP)) != 0) {
    if (wl_display_read_events(display_) < 0) connection_lost();
  } else {
    wl_display_cancel_read(display_);
  }
  dispatch_pending();
  return ready < 0 || (watched == 2 && entries[1].revents != 0) ? PollEnd::input_or_signal
                                                                : PollEnd::screen_events;
}

void WaylandScreen::dispatch_pending() {
  if (wl_display_dispatch_pending(display_) < 0) connection_lost();
}

// The window cannot go on without its compositor: the program ends, the
// terminal put back on the way out as on every other end.
void WaylandScreen::connection_lost() {
  const int error = wl_display_get_error(display_);
  end_for_lost_window_system(std::string("the connection to the Wayland compositor was lost (") +
                             std::strerror(error != 0 ? error : EPIPE) + ")");
}

template <typename Proxy, typename Destroy>
void destroy(Proxy*& proxy, Destroy destroy_proxy) {
  if (proxy != nullptr) destroy_proxy(proxy);
  proxy = nullptr;
}

void WaylandScreen::close() {
  if (display_ == nullptr) return;
  keyboard_.release();
  buffers_.reset();
  destroy(fractional_scale_, wp_fractional_scale_v1_destroy);
  destroy(viewport_, wp_viewport_destroy);
  decorated_.reset();
  destroy(decoration_, zxdg_toplevel_decoration_v1_destroy);
  destroy(toplevel_, xdg_toplevel_destroy);
  destroy(xdg_surface_, xdg_surface_destroy);
  destroy(surface_, wl_surface_destroy);
  entered_outputs_.clear();
  for (const auto& output : outputs_) release_output(output->output);
  outputs_.clear();
  if (seat_ != nullptr && wl_seat_get_version(seat_) >= seat_release_version) {
    wl_seat_release(seat_);
    seat_ = nullptr;
  }
  destroy(seat_, wl_seat_destroy);
  destroy(fractional_scale_manager_, wp_fractional_scale_manager_v1_destroy);
  destroy(viewporter_, wp_viewporter_destroy);
  destroy(decoration_manager_, zxdg_decoration_manager_v1_destroy);
  destroy(wm_base_, xdg_wm_base_destroy);
  destroy(shm_, wl_shm_destroy);
  destroy(compositor_, wl_compositor_destroy);
  destroy(registry_, wl_registry_destroy);
  wl_display_flush(display_);
  wl_display_disconnect(display_);
  display_ = nullptr;
}

}  // namespace

std::unique_ptr<Screen> make_wayland_screen() { return std::make_unique<WaylandScreen>(); }

}  // namespace egaview
