#include "platform/screens/x11/x11_screen.h"

#include <poll.h>
#include <unistd.h>
#include <xcb/shm.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <deque>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/screens/scale_screen.h"
#include "platform/screens/window_system_lost.h"
#include "platform/screens/x11/x11_atoms.h"
#include "platform/screens/x11/x11_error_log.h"
#include "platform/screens/x11/x11_image.h"
#include "platform/screens/x11/x11_keyboard.h"
#include "platform/screens/x11/x11_resources.h"
#include "platform/screens/x11/x11_server_probe.h"
#include "platform/screens/x11/x11_visual.h"
#include "platform/screens/x11/x11_window_properties.h"
#include "platform/screens/x11/xcb_xkb.h"
#include "platform/services/waits.h"

namespace egaview {

namespace {

constexpr int window_width_px = 640;
constexpr int window_height_px = 480;

// _NET_WM_STATE's action, and the source of a request from a normal
// application (EWMH).
constexpr std::uint32_t net_wm_state_remove = 0;
constexpr std::uint32_t net_wm_state_add = 1;
constexpr std::uint32_t normal_application = 1;

struct Disconnect {
  void operator()(xcb_connection_t* connection) const { xcb_disconnect(connection); }
};

struct FreeReply {
  void operator()(void* reply) const { std::free(reply); }
};
template <typename Reply>
using ReplyPointer = std::unique_ptr<Reply, FreeReply>;

[[noreturn]] void end_for_lost_connection() {
  end_for_lost_window_system("the connection to the X server was lost");
}

void say(std::string_view what_happened) {
  const std::string line = "egaview: " + std::string(what_happened) + "\n";
  [[maybe_unused]] const ssize_t written = write(STDERR_FILENO, line.data(), line.size());
}

// The extensions whose requests the window sends, for the errors' lines.
std::vector<NamedExtension> named_extensions(xcb_connection_t* connection) {
  std::vector<NamedExtension> named;
  for (const auto& [extension, name] :
       {std::pair{&xcb_shm_id, std::string_view("MIT-SHM")}, {&xcb_xkb_id, std::string_view("XKEYBOARD")}}) {
    const xcb_query_extension_reply_t* reply = xcb_get_extension_data(connection, extension);
    if (reply != nullptr && reply->present) named.push_back({reply->major_opcode, name});
  }
  return named;
}

// How long a failed connection's server is given to answer a new one: a
// running server answers at once, even over a slow network, and a stopped
// one would keep the program from its end for ever.
constexpr int x_server_answer_limit_ms = 2000;

xcb_screen_t* screen_of(const xcb_setup_t* setup, int number) {
  for (xcb_screen_iterator_t it = xcb_setup_roots_iterator(setup); it.rem > 0;
       xcb_screen_next(&it), --number) {
    if (number == 0) return it.data;
  }
  return nullptr;
}

// Black on a TrueColor visual, whatever its masks and byte order.
constexpr std::uint32_t black_pixel = 0;

// Whether descriptor has bytes to read (or its end) right now.
bool readable_now(int descriptor) {
  pollfd entry{descriptor, POLLIN, 0};
  return descriptor != no_descriptor && poll(&entry, 1, 0) > 0;
}

// What the events of one wait ask to be drawn again.
struct Redraws {
  bool resized = false;
  std::optional<ScreenArea> exposed;

  void expose(const ScreenArea& area) {
    if (!exposed) {
      exposed = area;
      return;
    }
    const int left = std::min(exposed->x, area.x);
    const int top = std::min(exposed->y, area.y);
    const int right = std::max(exposed->x + exposed->width_px, area.x + area.width_px);
    const int bottom = std::max(exposed->y + exposed->height_px, area.y + area.height_px);
    exposed = ScreenArea{left, top, right - left, bottom - top};
  }
};

class X11Screen final : public Screen {
 public:
  X11Screen() = default;
  ~X11Screen() override { close(); }
  X11Screen(const X11Screen&) = delete;
  X11Screen& operator=(const X11Screen&) = delete;

  bool open(std::string_view title) override;
  void set_title(std::string_view title) override;
  void present(const Framebuffer& frame) override;
  // Each key press (repeats included) gives its key text; Alt+Enter toggles
  // fullscreen. Waits in poll() on the X connection and input_descriptor.
  ScreenState wait_for_events(int wait_ms, int input_descriptor, std::deque<std::string>& keys) override;
  void close() override;

 private:
  bool create_window(std::string_view title, int desktop_scale);
  // Handles what has arrived; false when nothing had.
  bool handle_arrived_events(std::deque<std::string>& keys, Redraws& redraws);
  void handle_event(const xcb_generic_event_t& event, std::deque<std::string>& keys, Redraws& redraws);
  void handle_client_message(const xcb_client_message_event_t& message);
  void redraw(const Redraws& redraws);
  // Sizes and places the image for the window as it is now; false, the
  // window cleared to black and a line on standard error, when there is no
  // memory for the image.
  bool fit_image();
  void draw_whole_window();
  // Where the image goes in the window: all of it, or at most the root's
  // size in its middle.
  ScreenArea image_placement() const;
  // Flips the fullscreen state last asked for.
  void toggle_fullscreen();
  // Whether a ConfigureNotify of that sequence number answers one of the
  // program's own configure requests.
  bool own_configure(std::uint16_t sequence);
  bool window_manager_running();
  // Flushes the requests; a connection that fails is the window's end.
  void flush_or_end();
  // The connection has failed: a server that still answers a new one ended
  // it for another client (xkill), and the window is closed; else the server
  // is lost (gone, stopped or hung), and so is the program.
  void end_for_failed_connection();

  std::unique_ptr<xcb_connection_t, Disconnect> connection_;
  X11ServerProbe server_probe_;
  xcb_screen_t* screen_ = nullptr;
  xcb_window_t window_ = XCB_NONE;
  X11Atoms atoms_;
  std::unique_ptr<X11Image> image_;
  std::unique_ptr<X11Keyboard> keyboard_;
  X11Visual visual_;
  Framebuffer frame_;
  ScreenArea geometry_;  // where the window is and its size
  // The root window's size, which bounds the image: a window may claim up
  // to 65,535 x 65,535 pixels, but no screen shows more than the root.
  int root_width_px_ = 0;
  int root_height_px_ = 0;
  // Pixels sent before the first exposure would be lost: until then the
  // window only draws.
  bool exposed_ = false;
  bool closed_ = false;
  // Once the window has gone under the program (destroyed or its
  // connection killed by another client), nothing more is sent.
  bool gone_ = false;
  X11ErrorLog error_log_;
  // The fullscreen state the last Alt+Enter asked for: the next flips it,
  // whatever the window system has done so far.
  bool fullscreen_asked_ = false;
  // Without a window manager the window covers the screen itself, and
  // comes back to the place and size last given by anyone but the program
  // while it was not fullscreen. The sequence numbers (their low 16 bits,
  // as events carry them) of the program's own configure requests whose
  // ConfigureNotify has not come tell its own sizes from the others'.
  ScreenArea windowed_geometry_;
  std::deque<std::uint16_t> own_configures_;
};

bool X11Screen::open(std::string_view title) {
  int screen_number = 0;
  connection_.reset(xcb_connect(nullptr, &screen_number));
  xcb_connection_t* const connection = connection_.get();
  const xcb_setup_t* setup = xcb_connection_has_error(connection) ? nullptr : xcb_get_setup(connection);
  screen_ = setup ? screen_of(setup, screen_number) : nullptr;
  if (screen_ == nullptr) {
    close();
    return false;
  }
  const std::optional<X11Visual> visual = choose_visual(setup, screen_);
  if (!visual) {
    say("the X server offers no TrueColor visual of depth 16, 24 or 30");
    close();
    return false;
  }
  visual_ = *visual;
  server_probe_ = X11ServerProbe(xcb_get_file_descriptor(connection));
  // The questions go out together and their answers come back in one
  // round trip.
  xcb_prefetch_extension_data(connection, &xcb_shm_id);
  xcb_prefetch_extension_data(connection, &xcb_xkb_id);
  const xcb_get_property_cookie_t resources =
      xcb_get_property(connection, 0, screen_->root, XCB_ATOM_RESOURCE_MANAGER, XCB_ATOM_STRING, 0, 1 << 16);
  atoms_ = intern_atoms(connection);
  const ReplyPointer<xcb_get_property_reply_t> resources_reply(
      xcb_get_property_reply(connection, resources, nullptr));
  const std::string_view resources_text =
      resources_reply
          ? std::string_view(static_cast<const char*>(xcb_get_property_value(resources_reply.get())),
                             static_cast<std::size_t>(xcb_get_property_value_length(resources_reply.get())))
          : std::string_view();
  // The keyboard's requests go out before the window maps; the keymap is
  // read once the first frame is shown.
  keyboard_ = std::make_unique<X11Keyboard>();
  if (!keyboard_->send_setup(connection) ||
      !create_window(title, window_scale_from_resources(resources_text))) {
    close();
    return false;
  }
  // The window has been shown: a server gone by now is a server lost, as
  // later on.
  const bool keyboard = keyboard_->take_setup_replies();
  if (xcb_connection_has_error(connection)) end_for_lost_connection();
  if (!keyboard) {
    close();
    return false;
  }
  error_log_ = X11ErrorLog(named_extensions(connection));
  return true;
}

bool X11Screen::create_window(std::string_view title, int desktop_scale) {
  xcb_connection_t* const connection = connection_.get();
  // No larger than the screen, whatever the resources say.
  const int scale = std::clamp(
      std::min(screen_->width_in_pixels / window_width_px, screen_->height_in_pixels / window_height_px), 1,
      desktop_scale);
  const int width_px = window_width_px * scale;
  const int height_px = window_height_px * scale;
  geometry_ = {std::max(0, (screen_->width_in_pixels - width_px) / 2),
               std::max(0, (screen_->height_in_pixels - height_px) / 2), width_px, height_px};
  windowed_geometry_ = geometry_;
  root_width_px_ = screen_->width_in_pixels;
  root_height_px_ = screen_->height_in_pixels;
  // The root's own changes of size (RandR), which move the bound.
  const std::uint32_t root_event_mask = XCB_EVENT_MASK_STRUCTURE_NOTIFY;
  xcb_change_window_attributes(connection, screen_->root, XCB_CW_EVENT_MASK, &root_event_mask);
  window_ = xcb_generate_id(connection);
  const std::uint32_t event_mask = XCB_EVENT_MASK_EXPOSURE | XCB_EVENT_MASK_STRUCTURE_NOTIFY |
                                   XCB_EVENT_MASK_KEY_PRESS | XCB_EVENT_MASK_KEY_RELEASE |
                                   XCB_EVENT_MASK_FOCUS_CHANGE;
  // A visual other than the root's needs a colormap of its own, and a
  // border pixel of its depth.
  xcb_colormap_t colormap = XCB_NONE;
  if (!visual_.is_roots) {
    colormap = xcb_generate_id(connection);
    xcb_create_colormap(connection, XCB_COLORMAP_ALLOC_NONE, colormap, screen_->root, visual_.id);
  }
  const std::uint32_t values[] = {black_pixel, event_mask, colormap};
  xcb_create_window(
      connection, visual_.depth, window_, screen_->root, static_cast<std::int16_t>(geometry_.x),
      static_cast<std::int16_t>(geometry_.y), static_cast<std::uint16_t>(width_px),
      static_cast<std::uint16_t>(height_px), 0, XCB_WINDOW_CLASS_INPUT_OUTPUT, visual_.id,
      visual_.is_roots ? XCB_CW_EVENT_MASK : XCB_CW_BORDER_PIXEL | XCB_CW_EVENT_MASK | XCB_CW_COLORMAP,
      visual_.is_roots ? &event_mask : values);
  if (colormap != XCB_NONE) xcb_free_colormap(connection, colormap);
  set_lasting_window_properties(connection, window_, atoms_, geometry_.x, geometry_.y, width_px, height_px);
  set_window_title(connection, window_, atoms_, title);
  // Mapped first: its pixels are made while the server maps it, and sent
  // at its first exposure.
  xcb_map_window(connection, window_);
  xcb_flush(connection);
  image_ = std::make_unique<X11Image>(connection, window_, visual_.depth, visual_.bits_per_pixel);
  if (!image_->resize(image_placement())) return false;
  draw_whole_window();
  return true;
}

void X11Screen::close() {
  keyboard_.reset();
  image_.reset();
  connection_.reset();
  window_ = XCB_NONE;
  screen_ = nullptr;
}

void X11Screen::set_title(std::string_view title) {
  if (gone_) return;
  set_window_title(connection_.get(), window_, atoms_, title);
  flush_or_end();
}

void X11Screen::present(const Framebuffer& frame) {
  frame_ = frame;
  if (gone_) return;
  const PixelRows rows = image_->rows();
  draw_screen_area(frame_, visual_.palette, rows);
  if (exposed_) {
    const ScreenArea placement = image_placement();
    ScreenArea area = screen_area_for_output(rows.width_px, rows.height_px);
    area.x += placement.x;
    area.y += placement.y;
    image_->put(area);
  }
  flush_or_end();
}

ScreenArea X11Screen::image_placement() const {
  const int width_px = std::min(geometry_.width_px, root_width_px_);
  const int height_px = std::min(geometry_.height_px, root_height_px_);
  // Drawing requests place pixels at 16-bit coordinates: in a window more
  // than twice 32,767 pixels wide or tall, the middle lies beyond them, and
  // the image stops where they end.
  constexpr int coordinates = 1 << 15;
  return {std::min((geometry_.width_px - width_px) / 2, coordinates - width_px),
          std::min((geometry_.height_px - height_px) / 2, coordinates - height_px), width_px, height_px};
}

bool X11Screen::fit_image() {
  const ScreenArea placement = image_placement();
  if (image_->resize(placement)) return true;
  image_->clear_around(geometry_.width_px, geometry_.height_px);
  const std::string line = "egaview: no memory for the window's " + std::to_string(placement.width_px) +
                           " x " + std::to_string(placement.height_px) + " pixels: it shows black\n";
  [[maybe_unused]] const ssize_t written = write(STDERR_FILENO, line.data(), line.size());
  return false;
}

void X11Screen::draw_whole_window() {
  const PixelRows rows = image_->rows();
  clear_outside_screen_area(rows, black_pixel);
  draw_screen_area(frame_, visual_.palette, rows);
}

void X11Screen::flush_or_end() {
  if (gone_) return;
  if (xcb_flush(connection_.get()) <= 0 || xcb_connection_has_error(connection_.get())) {
    end_for_failed_connection();
  }
}

void X11Screen::end_for_failed_connection() {
  if (!server_probe_.server_answers(x_server_answer_limit_ms)) end_for_lost_connection();
  say("the X server ended the window's connection, as xkill does; the server runs on");
  gone_ = true;
  closed_ = true;
}

ScreenState X11Screen::wait_for_events(int wait_ms, int input_descriptor, std::deque<std::string>& keys) {
  if (gone_) return ScreenState::closed;
  const WaitDeadline deadline(wait_ms);
  const int connection_descriptor = xcb_get_file_descriptor(connection_.get());
  Redraws redraws;
  // Flushed first: a flush that finds the socket full reads what the server
  // sent meanwhile, and those events would be missed by the poll.
  flush_or_end();
  while (!gone_ && !handle_arrived_events(keys, redraws) && wait_ms != 0 && !readable_now(input_descriptor)) {
    // With the first frame shown and nothing to do, the keymap is read; what
    // arrived meanwhile is handled before the wait.
    if (exposed_ && keyboard_->take_keymap()) continue;
    const int timeout_ms = deadline.left_ms();
    if (timeout_ms == 0) break;
    pollfd entries[2] = {{connection_descriptor, POLLIN, 0}, {input_descriptor, POLLIN, 0}};
    const nfds_t watched = input_descriptor != no_descriptor ? 2 : 1;
    // A signal, or nothing before the time-out: the host sees to it.
    if (poll(entries, watched, timeout_ms) <= 0) break;
  }
  redraw(redraws);
  flush_or_end();
  return closed_ ? ScreenState::closed : ScreenState::open;
}

bool X11Screen::handle_arrived_events(std::deque<std::string>& keys, Redraws& redraws) {
  bool handled = false;
  while (xcb_generic_event_t* event = xcb_poll_for_event(connection_.get())) {
    handle_event(*event, keys, redraws);
    std::free(event);
    handled = true;
  }
  if (xcb_connection_has_error(connection_.get())) end_for_failed_connection();
  return handled;
}

void X11Screen::handle_event(const xcb_generic_event_t& event, std::deque<std::string>& keys,
                             Redraws& redraws) {
  switch (event.response_type & 0x7F) {
    case 0:
      // Once the window is gone, errors for what was sent before the
      // window learnt of it tell nothing more.
      if (!gone_) error_log_.report(reinterpret_cast<const xcb_generic_error_t&>(event));
      return;
    case XCB_DESTROY_NOTIFY:
      if (reinterpret_cast<const xcb_destroy_notify_event_t&>(event).window != window_) return;
      say("the window was destroyed by another X client");
      gone_ = true;
      closed_ = true;
      return;
    case XCB_EXPOSE: {
      const auto& expose = reinterpret_cast<const xcb_expose_event_t&>(event);
      exposed_ = true;
      redraws.expose({expose.x, expose.y, expose.width, expose.height});
      return;
    }
    case XCB_CONFIGURE_NOTIFY: {
      const auto& configure = reinterpret_cast<const xcb_configure_notify_event_t&>(event);
      if (configure.window == screen_->root) {
        if (configure.width != root_width_px_ || configure.height != root_height_px_) redraws.resized = true;
        root_width_px_ = configure.width;
        root_height_px_ = configure.height;
        return;
      }
      if (configure.window != window_) return;
      if (configure.width != geometry_.width_px || configure.height != geometry_.height_px) {
        redraws.resized = true;
      }
      geometry_ = {configure.x, configure.y, configure.width, configure.height};
      if (!own_configure(configure.sequence) && !fullscreen_asked_) windowed_geometry_ = geometry_;
      return;
    }
    case XCB_KEY_PRESS: {
      const KeyPress press = keyboard_->press(reinterpret_cast<const xcb_key_press_event_t&>(event).detail);
      if (press.action == KeyAction::key) keys.push_back(press.key_text);
      if (press.action == KeyAction::fullscreen_toggle) toggle_fullscreen();
      return;
    }
    case XCB_KEY_RELEASE:
      keyboard_->release(reinterpret_cast<const xcb_key_release_event_t&>(event).detail);
      return;
    case XCB_FOCUS_OUT: keyboard_->release_all(); return;
    case XCB_CLIENT_MESSAGE:
      handle_client_message(reinterpret_cast<const xcb_client_message_event_t&>(event));
      return;
    default:
      if (keyboard_->is_xkb_event(event)) keyboard_->handle_xkb_event(event);
      return;
  }
}

void X11Screen::handle_client_message(const xcb_client_message_event_t& message) {
  if (message.type != atoms_.wm_protocols || message.format != 32) return;
  const xcb_atom_t protocol = message.data.data32[0];
  if (protocol == atoms_.wm_delete_window) closed_ = true;
  if (protocol == atoms_.net_wm_ping) {
    // The window manager asks whether the program still answers: the
    // message goes back to the root window.
    xcb_client_message_event_t pong = message;
    pong.window = screen_->root;
    xcb_send_event(connection_.get(), 0, screen_->root,
                   XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY | XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT,
                   reinterpret_cast<const char*>(&pong));
  }
}

// A new size needs new pixels, all of them drawn; an exposure only sends
// the pixels held again.
void X11Screen::redraw(const Redraws& redraws) {
  if (closed_ || gone_) return;
  if (redraws.resized) {
    if (!fit_image()) return;
    draw_whole_window();
    if (exposed_) {
      image_->clear_around(geometry_.width_px, geometry_.height_px);
      image_->put({0, 0, geometry_.width_px, geometry_.height_px});
    }
  } else if (redraws.exposed) {
    image_->clear_around(geometry_.width_px, geometry_.height_px);
    image_->put(*redraws.exposed);
  }
}

bool X11Screen::own_configure(std::uint16_t sequence) {
  // Requests the server handled before the event without one of their own
  // (nothing changed) are done with.
  while (!own_configures_.empty() && static_cast<std::int16_t>(own_configures_.front() - sequence) < 0) {
    own_configures_.pop_front();
  }
  if (own_configures_.empty() || own_configures_.front() != sequence) return false;
  own_configures_.pop_front();
  return true;
}

void X11Screen::toggle_fullscreen() {
  xcb_connection_t* const connection = connection_.get();
  fullscreen_asked_ = !fullscreen_asked_;
  if (window_manager_running()) {
    xcb_client_message_event_t message{};
    message.response_type = XCB_CLIENT_MESSAGE;
    message.format = 32;
    message.window = window_;
    message.type = atoms_.net_wm_state;
    message.data.data32[0] = fullscreen_asked_ ? net_wm_state_add : net_wm_state_remove;
    message.data.data32[1] = atoms_.net_wm_state_fullscreen;
    message.data.data32[3] = normal_application;
    xcb_send_event(connection, 0, screen_->root,
                   XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY | XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT,
                   reinterpret_cast<const char*>(&message));
    return;
  }
  const ScreenArea target =
      fullscreen_asked_ ? ScreenArea{0, 0, root_width_px_, root_height_px_} : windowed_geometry_;
  const std::uint32_t values[] = {static_cast<std::uint32_t>(target.x), static_cast<std::uint32_t>(target.y),
                                  static_cast<std::uint32_t>(target.width_px),
                                  static_cast<std::uint32_t>(target.height_px), XCB_STACK_MODE_ABOVE};
  const xcb_void_cookie_t request =
      xcb_configure_window(connection, window_,
                           XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y | XCB_CONFIG_WINDOW_WIDTH |
                               XCB_CONFIG_WINDOW_HEIGHT | XCB_CONFIG_WINDOW_STACK_MODE,
                           values);
  own_configures_.push_back(static_cast<std::uint16_t>(request.sequence));
}

// A window manager that follows EWMH names its check window on the root.
bool X11Screen::window_manager_running() {
  xcb_connection_t* const connection = connection_.get();
  const ReplyPointer<xcb_get_property_reply_t> reply(xcb_get_property_reply(
      connection,
      xcb_get_property(connection, 0, screen_->root, atoms_.net_supporting_wm_check, XCB_ATOM_WINDOW, 0, 1),
      nullptr));
  return reply && xcb_get_property_value_length(reply.get()) == 4;
}

}  // namespace

std::unique_ptr<Screen> make_x11_screen() { return std::make_unique<X11Screen>(); }

}  // namespace egaview
