// The window's frame drawn by the program itself through libdecor, for a
// compositor that draws none (it offers no xdg-decoration, as GNOME's
// does): a title bar with the title and the buttons, borders to resize by.
// libdecor makes the xdg toplevel itself and tells its configures as the
// size of the content, the frame left out.
#pragma once

#include <wayland-client.h>

#include <functional>
#include <memory>
#include <string_view>
#include <utility>

struct libdecor;
struct libdecor_frame;
struct libdecor_configuration;
struct libdecor_frame_interface;

namespace egaview {

// What a configure asks of the content: its size (0 x 0: the window's
// choice) and whether the window is fullscreen.
struct ContentConfigure {
  int width = 0;
  int height = 0;
  bool fullscreen = false;
};

class LibdecorWindow {
 public:
  struct Events {
    // The content's size to take: given what the configure asks, the size
    // the window will have; the frame is fitted to it.
    std::function<ContentConfigure(const ContentConfigure&)> settle;
    // The configure is taken: the content is drawn and committed.
    std::function<void()> configured;
    std::function<void()> closed;
  };

  LibdecorWindow(const LibdecorWindow&) = delete;
  LibdecorWindow& operator=(const LibdecorWindow&) = delete;
  ~LibdecorWindow();

  // A frame around surface, with the app id and the title, mapped; nullptr
  // when libdecor cannot start here.
  static std::unique_ptr<LibdecorWindow> decorate(wl_display* display, wl_surface* surface,
                                                  const char* app_id, std::string_view title, Events events);

  void set_title(std::string_view title);
  void set_fullscreen(bool fullscreen);

 private:
  explicit LibdecorWindow(Events events) : events_(std::move(events)) {}
  static libdecor_frame_interface frame_callbacks();
  void take_configure(libdecor_configuration* configuration);

  Events events_;
  wl_surface* surface_ = nullptr;
  libdecor* context_ = nullptr;
  libdecor_frame* frame_ = nullptr;
  // Whether the frame was last committed fullscreen, with no title bar.
  bool committed_fullscreen_ = false;
};

}  // namespace egaview
