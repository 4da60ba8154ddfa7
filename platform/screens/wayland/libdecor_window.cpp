#include "platform/screens/wayland/libdecor_window.h"

#include <libdecor.h>

#include <memory>
#include <string>
#include <utility>

namespace egaview {

namespace {

// libdecor's structures of callbacks end in reserved members, left empty.
libdecor_interface context_callbacks() {
  libdecor_interface callbacks{};
  // libdecor's errors concern the compositor's support, which the window
  // can do without: it stays undecorated.
  callbacks.error = [](libdecor*, libdecor_error, const char*) {};
  return callbacks;
}

libdecor_interface context_interface = context_callbacks();

}  // namespace

libdecor_frame_interface LibdecorWindow::frame_callbacks() {
  libdecor_frame_interface callbacks{};
  callbacks.configure = [](libdecor_frame*, libdecor_configuration* configuration, void* data) {
    static_cast<LibdecorWindow*>(data)->take_configure(configuration);
  };
  callbacks.close = [](libdecor_frame*, void* data) { static_cast<LibdecorWindow*>(data)->events_.closed(); };
  callbacks.commit = [](libdecor_frame*, void* data) {
    // What libdecor changes in the frame takes effect with a commit of the content's surface, so
    // it asks for one here.
    wl_surface_commit(static_cast<LibdecorWindow*>(data)->surface_);
  };
  callbacks.dismiss_popup = [](libdecor_frame*, const char*, void*) {};
  return callbacks;
}

std::unique_ptr<LibdecorWindow> LibdecorWindow::decorate(wl_display* display, wl_surface* surface,
                                                         const char* app_id, std::string_view title,
                                                         Events events) {
  std::unique_ptr<LibdecorWindow> window(new LibdecorWindow(std::move(events)));
  window->surface_ = surface;
  window->context_ = libdecor_new(display, &context_interface);
  if (window->context_ == nullptr) return nullptr;
  // libdecor keeps the pointer, so one static table serves each frame; the window is told apart by
  // the data pointer.
  static libdecor_frame_interface frame_interface = frame_callbacks();
  window->frame_ = libdecor_decorate(window->context_, surface, &frame_interface, window.get());
  // An early return runs the destructor, which skips what was not made yet.
  if (window->frame_ == nullptr) return nullptr;
  libdecor_frame_set_app_id(window->frame_, app_id);
  window->set_title(title);
  libdecor_frame_map(window->frame_);
  return window;
}

LibdecorWindow::~LibdecorWindow() {
  // The frame goes before the context it was made in.
  if (frame_ != nullptr) libdecor_frame_unref(frame_);
  if (context_ != nullptr) libdecor_unref(context_);
}

void LibdecorWindow::set_title(std::string_view title) {
  // A string_view need not end in a null character, so libdecor gets a terminated copy.
  libdecor_frame_set_title(frame_, std::string(title).c_str());
}

void LibdecorWindow::set_fullscreen(bool fullscreen) {
  if (fullscreen) {
    libdecor_frame_set_fullscreen(frame_, nullptr);
  } else {
    libdecor_frame_unset_fullscreen(frame_);
  }
}

void LibdecorWindow::take_configure(libdecor_configuration* configuration) {
  ContentConfigure asked;
  if (!libdecor_configuration_get_content_size(configuration, frame_, &asked.width, &asked.height)) {
    asked.width = asked.height = 0;
  }
  libdecor_window_state state = LIBDECOR_WINDOW_STATE_NONE;
  if (libdecor_configuration_get_window_state(configuration, &state)) {
    asked.fullscreen = (state & LIBDECOR_WINDOW_STATE_FULLSCREEN) != 0;
  }
  // libdecor 0.1 takes the frame off a configure's size as the frame was
  // last committed: the configure that leaves fullscreen (GNOME's gives the
  // window's size from before, title bar included) would leave the title
  // bar's height in the content, and the window would grow by it at each
  // return. The window's own size from before is taken instead, as for a
  // configure that leaves the size to it.
  if (committed_fullscreen_ && !asked.fullscreen) asked.width = asked.height = 0;
  const ContentConfigure settled = events_.settle(asked);
  libdecor_state* const content = libdecor_state_new(settled.width, settled.height);
  libdecor_frame_commit(frame_, content, configuration);
  libdecor_state_free(content);
  committed_fullscreen_ = settled.fullscreen;
  events_.configured();
}

}  // namespace egaview
