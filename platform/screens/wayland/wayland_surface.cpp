#include "platform/screens/wayland/wayland_surface.h"

#include <fractional-scale-v1-client-protocol.h>
#include <viewporter-client-protocol.h>
#include <xdg-decoration-unstable-v1-client-protocol.h>
#include <xdg-shell-client-protocol.h>

#include <string>
#include <utility>

#include "platform/screens/wayland/shm_pixels.h"
#include "platform/screens/window_system_lost.h"

namespace egaview {

namespace {

constexpr int window_width_units = 640;
constexpr int window_height_units = 480;

// The name of the desktop entry, by which the desktop finds the icon.
constexpr const char* app_id = "egaview";

constexpr std::uint32_t black_pixel = xrgb8888_word(0x000000);

}  // namespace

const wl_surface_listener WaylandSurface::surface_listener = {
    [](void* data, wl_surface*, wl_output* output) {
      static_cast<WaylandSurface*>(data)->globals_.outputs.enter(output);
    },
    [](void* data, wl_surface*, wl_output* output) {
      static_cast<WaylandSurface*>(data)->globals_.outputs.leave(output);
    },
};

const xdg_surface_listener WaylandSurface::role_listener = {
    // The end of a round of configures: the last one is taken, acknowledged
    // with the frame that shows it.
    [](void* data, xdg_surface*, std::uint32_t serial) {
      auto* self = static_cast<WaylandSurface*>(data);
      self->unacked_serial_ = serial;
      self->settle(self->toplevel_configure_);
      self->configured_ = true;
    },
};

const xdg_toplevel_listener WaylandSurface::toplevel_listener = {
    [](void* data, xdg_toplevel*, std::int32_t width, std::int32_t height, wl_array* states) {
      static_cast<WaylandSurface*>(data)->take_toplevel_configure(width, height, states);
    },
    [](void* data, xdg_toplevel*) { static_cast<WaylandSurface*>(data)->closed_(); },
    [](void*, xdg_toplevel*, std::int32_t, std::int32_t) {},
    [](void*, xdg_toplevel*, wl_array*) {},
};

const wp_fractional_scale_v1_listener WaylandSurface::fractional_scale_listener = {
    [](void* data, wp_fractional_scale_v1*, std::uint32_t scale_120ths) {
      auto* self = static_cast<WaylandSurface*>(data);
      if (self->fractional_scale_120ths_ == scale_120ths) return;
      self->fractional_scale_120ths_ = scale_120ths;
      self->frame_wanted_ = true;
    },
};

const wl_callback_listener WaylandSurface::frame_listener = {
    [](void* data, wl_callback*, std::uint32_t) { static_cast<WaylandSurface*>(data)->frame_shown_.reset(); },
};

const wl_callback_listener WaylandSurface::toggle_sent_listener = {
    [](void* data, wl_callback*, std::uint32_t) { static_cast<WaylandSurface*>(data)->toggle_sent_.reset(); },
};

WaylandSurface::WaylandSurface(wl_display* display, WaylandGlobals& globals, std::string_view title,
                               std::function<void()> closed)
    : display_(display),
      globals_(globals),
      closed_(std::move(closed)),
      palette_(xrgb8888_palette()),
      width_(window_width_units),
      height_(window_height_units),
      windowed_width_(window_width_units),
      windowed_height_(window_height_units),
      title_(title),
      buffers_(globals.shm.get()),
      surface_(wl_compositor_create_surface(globals.compositor.get())) {
  wl_surface_add_listener(surface_.get(), &surface_listener, this);
  if (globals.viewporter)
    viewport_.reset(wp_viewporter_get_viewport(globals.viewporter.get(), surface_.get()));
  if (viewport_ && globals.fractional_scale_manager) {
    fractional_scale_.reset(wp_fractional_scale_manager_v1_get_fractional_scale(
        globals.fractional_scale_manager.get(), surface_.get()));
    wp_fractional_scale_v1_add_listener(fractional_scale_.get(), &fractional_scale_listener, this);
  }
  if (!globals.decoration_manager) {
    decorated_ = LibdecorWindow::decorate(display, surface_.get(), app_id, title,
                                          {[this](const ContentConfigure& asked) { return settle(asked); },
                                           [this] { configured_ = true; }, [this] { closed_(); }});
  }
  if (decorated_) {
    sent_title_ = title_;
    return;
  }
  xdg_surface_.reset(xdg_wm_base_get_xdg_surface(globals.wm_base.get(), surface_.get()));
  xdg_surface_add_listener(xdg_surface_.get(), &role_listener, this);
  toplevel_.reset(xdg_surface_get_toplevel(xdg_surface_.get()));
  xdg_toplevel_add_listener(toplevel_.get(), &toplevel_listener, this);
  // The title goes with the first frame, by which the program has named
  // its picture: a compositor draws each title it is given.
  xdg_toplevel_set_app_id(toplevel_.get(), app_id);
  if (globals.decoration_manager) {
    decoration_.reset(zxdg_decoration_manager_v1_get_toplevel_decoration(globals.decoration_manager.get(),
                                                                         toplevel_.get()));
    zxdg_toplevel_decoration_v1_set_mode(decoration_.get(), ZXDG_TOPLEVEL_DECORATION_V1_MODE_SERVER_SIDE);
  }
  // Before its first buffer the surface is committed bare; the compositor
  // answers with the first configure.
  wl_surface_commit(surface_.get());
}

void WaylandSurface::set_title(std::string title) { title_ = std::move(title); }

void WaylandSurface::show(const Framebuffer& frame) {
  frame_ = frame;
  frame_changed_ = true;
  frame_wanted_ = true;
  mapped_ = true;
}

void WaylandSurface::toggle_fullscreen() {
  asked_fullscreen_ = !asked_fullscreen_;
  if (decorated_) {
    decorated_->set_fullscreen(asked_fullscreen_);
  } else if (asked_fullscreen_) {
    xdg_toplevel_set_fullscreen(toplevel_.get(), nullptr);
  } else {
    xdg_toplevel_unset_fullscreen(toplevel_.get());
  }
  toggle_sent_.reset(wl_display_sync(display_));
  wl_callback_add_listener(toggle_sent_.get(), &toggle_sent_listener, this);
}

void WaylandSurface::take_toplevel_configure(std::int32_t width, std::int32_t height,
                                             const wl_array* states) {
  toplevel_configure_ = {width, height, false};
  const auto* state = static_cast<const std::uint32_t*>(states->data);
  for (std::size_t i = 0; i < states->size / sizeof(std::uint32_t); ++i) {
    if (state[i] == XDG_TOPLEVEL_STATE_FULLSCREEN) toplevel_configure_.fullscreen = true;
  }
}

// A size of 0 leaves the size to the window: the one it had before
// fullscreen, or 640 x 480 at first. Once the compositor has taken the last
// toggle, the configured state is the one the next toggle flips, so that a
// change the compositor or the user made counts; before, a configure may
// answer an earlier toggle and says nothing of the state last asked for.
ContentConfigure WaylandSurface::settle(const ContentConfigure& asked) {
  fullscreen_ = asked.fullscreen;
  if (!toggle_sent_) asked_fullscreen_ = fullscreen_;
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
  frame_wanted_ = true;
  return {width_, height_, fullscreen_};
}

void WaylandSurface::update() {
  if (!configured_ || frame_shown_ || !mapped_) return;
  if (title_ != sent_title_) {
    sent_title_ = title_;
    if (decorated_) {
      decorated_->set_title(sent_title_);
    } else {
      xdg_toplevel_set_title(toplevel_.get(), sent_title_.c_str());
    }
  }
  if (!frame_wanted_) return;
  const bool fractional = viewport_ && fractional_scale_120ths_ != 0;
  const DrawingBounds bounds = globals_.outputs.bounds();
  const BufferSize size = buffer_size(width_, height_, bounds, fractional ? fractional_scale_120ths_ : 0,
                                      viewport_ ? BufferMapping::viewport : BufferMapping::buffer_scale);
  const DrawnAs wanted{size, bounds.scale, fractional};
  const bool redraw = frame_changed_ || drawn_as_ != wanted;
  FreeBuffer free;
  if (redraw) {
    free = buffers_.free_buffer(size.width_px, size.height_px);
    if (free.shortage == BufferShortage::no_memory) {
      end_for_lost_window_system("no shared memory for the window's " + std::to_string(size.width_px) +
                                 " x " + std::to_string(size.height_px) + " pixels");
    }
  }
  const bool acknowledged = unacked_serial_.has_value();
  if (unacked_serial_) {
    xdg_surface_ack_configure(xdg_surface_.get(), *unacked_serial_);
    unacked_serial_.reset();
  }
  if (!redraw) {
    // A configure that changes nothing drawn (the compositor's first ones
    // often only tell the window it is active) is acknowledged over the
    // frame shown, with no new buffer.
    if (acknowledged) wl_surface_commit(surface_.get());
    frame_wanted_ = false;
    return;
  }
  if (free.buffer == nullptr) {
    // Both buffers are still shown: an acknowledgement, which counts from
    // the next commit, goes over the one shown, and the frame follows at a
    // release.
    if (acknowledged) wl_surface_commit(surface_.get());
    return;
  }
  draw(*free.buffer, size, bounds.scale);
  drawn_as_ = wanted;
  frame_changed_ = false;
  frame_wanted_ = false;
}

// Draws the frame whole at device pixels (scale of them a unit, unless the
// buffer is fractionally scaled or shrunk to the bounds, when the viewport
// maps it onto the units) and commits it with a frame callback.
void WaylandSurface::draw(ShmBuffer& buffer, const BufferSize& size, int scale) {
  const PixelRows rows = buffer.rows();
  clear_outside_screen_area(rows, black_pixel);
  draw_screen_area(frame_, palette_, rows);
  wl_surface* const surface = surface_.get();
  wl_surface_attach(surface, buffer.buffer(), 0, 0);
  const bool at_whole_scale = fractional_scale_120ths_ == 0 && size.width_px == size.width_units * scale &&
                              size.height_px == size.height_units * scale;
  if (at_whole_scale) {
    wl_surface_set_buffer_scale(surface, scale);
    if (viewport_) wp_viewport_set_destination(viewport_.get(), -1, -1);
  } else {
    wl_surface_set_buffer_scale(surface, 1);
    wp_viewport_set_destination(viewport_.get(), size.width_units, size.height_units);
  }
  wl_surface_damage_buffer(surface, 0, 0, size.width_px, size.height_px);
  frame_shown_.reset(wl_surface_frame(surface));
  wl_callback_add_listener(frame_shown_.get(), &frame_listener, this);
  wl_surface_commit(surface);
  buffer.busy = true;
}

}  // namespace egaview
