#include "platform/screens/wayland/wayland_screen.h"

#include <poll.h>
#include <wayland-client.h>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/screens/wayland/wayland_globals.h"
#include "platform/screens/wayland/wayland_keyboard.h"
#include "platform/screens/wayland/wayland_proxies.h"
#include "platform/screens/wayland/wayland_surface.h"
#include "platform/screens/window_system_lost.h"
#include "platform/screens/window_title.h"
#include "platform/services/waits.h"

namespace egaview {

namespace {

using Clock = std::chrono::steady_clock;

// How long a compositor may take to configure a new window, and to take
// requests from a full socket: every compositor does either at once, so
// the bound is only reached by one that has stopped working.
constexpr int compositor_answer_limit_ms = 10'000;
constexpr const char* compositor_answer_limit_text = "10 s";

class WaylandScreen final : public Screen {
 public:
  WaylandScreen() = default;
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
  void close() override { connection_.reset(); }

 private:
  enum class PollEnd { screen_events, input_or_signal };

  // What an open screen holds, released in the reverse of this order.
  struct Connection {
    Connection(wl_display* connected, WaylandScreen& screen);
    ProxyPointer<wl_display> display;
    WaylandGlobals globals;
    WaylandKeyboard keyboard;
    // Made once the globals are known.
    std::unique_ptr<WaylandSurface> surface;
  };

  bool round_trip();
  void await_first_configure();
  void take_key_press(const KeyPress& press);
  void flush();
  PollEnd poll_once(int timeout_ms, int input_descriptor);
  void dispatch_pending();
  [[noreturn]] void connection_lost();

  std::unique_ptr<Connection> connection_;
  // Keys typed since the last wait handed them on: the compositor's events
  // are also read while a request waits for room in the socket.
  std::deque<std::string> typed_keys_;
  bool closed_ = false;
};

WaylandScreen::Connection::Connection(wl_display* connected, WaylandScreen& screen)
    : display(connected),
      globals(
          connected, [this](wl_seat* seat) { keyboard.follow_seat(seat); },
          [this] {
            if (surface) surface->outputs_changed();
          }),
      keyboard([&screen](const KeyPress& press) { screen.take_key_press(press); }) {}

bool WaylandScreen::open(std::string_view title) {
  wl_display* const display = wl_display_connect(nullptr);
  if (display == nullptr) return false;
  connection_ = std::make_unique<Connection>(display, *this);
  // One round trip gives the globals. What they tell of themselves when
  // bound (the outputs' scales and sizes, the seat's keyboard) comes before
  // the window's first configure, since the compositor answers requests in
  // order.
  if (!round_trip() || !connection_->globals.complete()) {
    close();
    return false;
  }
  connection_->surface = std::make_unique<WaylandSurface>(display, connection_->globals, as_utf8_title(title),
                                                          [this] { closed_ = true; });
  await_first_configure();
  if (closed_) close();
  return !closed_;
}

// Waits until the compositor has handled every request sent and its events
// are handled; false when the connection fails (the screen does not open).
// A compositor that answers nothing ends the run, as one that never
// configures the window does.
bool WaylandScreen::round_trip() {
  static const wl_callback_listener answered_listener = {
      [](void* data, wl_callback*, std::uint32_t) { *static_cast<bool*>(data) = true; },
  };
  wl_display* const display = connection_->display.get();
  bool answered = false;
  const ProxyPointer<wl_callback> answer(wl_display_sync(display));
  wl_callback_add_listener(answer.get(), &answered_listener, &answered);
  const WaitDeadline limit(compositor_answer_limit_ms);
  while (!answered) {
    if (limit.passed()) {
      end_for_lost_window_system(std::string("the Wayland compositor did not answer within ") +
                                 compositor_answer_limit_text);
    }
    if (wl_display_flush(display) < 0 && errno != EAGAIN) return false;
    if (wl_display_prepare_read(display) == 0) {
      pollfd entry{wl_display_get_fd(display), POLLIN, 0};
      if (poll(&entry, 1, limit.left_ms()) > 0) {
        if (wl_display_read_events(display) < 0) return false;
      } else {
        wl_display_cancel_read(display);
      }
    }
    if (wl_display_dispatch_pending(display) < 0) return false;
  }
  return true;
}

// The compositor answers a new window's first commit with its first
// configure; the window is drawn at its first present, or black at the
// first wait for events.
void WaylandScreen::await_first_configure() {
  const WaitDeadline limit(compositor_answer_limit_ms);
  while (!connection_->surface->configured() && !closed_) {
    if (limit.passed()) {
      end_for_lost_window_system(std::string("the Wayland compositor did not configure the window within ") +
                                 compositor_answer_limit_text);
    }
    poll_once(limit.left_ms(), no_descriptor);
  }
}

void WaylandScreen::set_title(std::string_view title) {
  connection_->surface->set_title(as_utf8_title(title));
  connection_->surface->update();
}

void WaylandScreen::present(const Framebuffer& frame) {
  connection_->surface->show(frame);
  connection_->surface->update();
  flush();
}

void WaylandScreen::take_key_press(const KeyPress& press) {
  switch (press.action) {
    case KeyAction::key: typed_keys_.push_back(press.key_text); return;
    case KeyAction::fullscreen_toggle:
      if (!connection_->surface) return;
      connection_->surface->toggle_fullscreen();
      // Sent at once where the socket has room, so that a burst of toggles
      // does not fill the client library's buffer.
      wl_display_flush(connection_->display.get());
      return;
    case KeyAction::none: return;
  }
}

ScreenState WaylandScreen::wait_for_events(int wait_ms, int input_descriptor, std::deque<std::string>& keys) {
  const WaitDeadline wait(wait_ms);
  const std::optional<Clock::time_point> deadline = wait.deadline();
  WaylandKeyboard& keyboard = connection_->keyboard;
  connection_->surface->map();
  dispatch_pending();
  for (;;) {
    keyboard.repeat_until(Clock::now());
    if (closed_ || !typed_keys_.empty()) break;
    std::optional<Clock::time_point> until = deadline;
    if (const std::optional<Clock::time_point> repeat = keyboard.next_repeat(); repeat) {
      until = until ? std::min(*until, *repeat) : *repeat;
    }
    int timeout_ms = no_time_limit_ms;
    if (until) timeout_ms = milliseconds_left(*until);
    if (poll_once(timeout_ms, input_descriptor) == PollEnd::input_or_signal) break;
    if (wait.passed()) {
      keyboard.repeat_until(Clock::now());
      break;
    }
  }
  keys.insert(keys.end(), typed_keys_.begin(), typed_keys_.end());
  typed_keys_.clear();
  return closed_ ? ScreenState::closed : ScreenState::open;
}

// Sends every request queued; where the socket is full, waits for the
// compositor to take them, reading its events meanwhile so that it never
// waits on the window either.
void WaylandScreen::flush() {
  const WaitDeadline limit(compositor_answer_limit_ms);
  while (wl_display_flush(connection_->display.get()) < 0) {
    if (errno != EAGAIN) connection_lost();
    if (limit.passed()) {
      end_for_lost_window_system(
          std::string("the Wayland compositor took none of the window's requests for ") +
          compositor_answer_limit_text);
    }
    poll_once(limit.left_ms(), no_descriptor);
  }
}

// One poll of the connection and input_descriptor together, libwayland's
// way for a program with a loop of its own: the events read are queued,
// then dispatched.
WaylandScreen::PollEnd WaylandScreen::poll_once(int timeout_ms, int input_descriptor) {
  wl_display* const display = connection_->display.get();
  while (wl_display_prepare_read(display) != 0) dispatch_pending();
  short display_events = POLLIN;
  if (wl_display_flush(display) < 0) {
    if (errno != EAGAIN) {
      wl_display_cancel_read(display);
      connection_lost();
    }
    display_events |= POLLOUT;
  }
  pollfd entries[2] = {{wl_display_get_fd(display), display_events, 0}, {input_descriptor, POLLIN, 0}};
  const nfds_t watched = input_descriptor != no_descriptor ? 2 : 1;
  const int ready = poll(entries, watched, timeout_ms);
  if (ready > 0 && (entries[0].revents & (POLLIN | POLLERR | POLLHUP)) != 0) {
    if (wl_display_read_events(display) < 0) connection_lost();
  } else {
    wl_display_cancel_read(display);
  }
  dispatch_pending();
  return ready < 0 || (watched == 2 && entries[1].revents != 0) ? PollEnd::input_or_signal
                                                                : PollEnd::screen_events;
}

// The events queued are handled, then what they changed is drawn once.
void WaylandScreen::dispatch_pending() {
  if (wl_display_dispatch_pending(connection_->display.get()) < 0) connection_lost();
  if (connection_->surface) connection_->surface->update();
}

// The window cannot go on without its compositor: the program ends, the
// terminal put back on the way out as on every other end.
void WaylandScreen::connection_lost() {
  const int error = wl_display_get_error(connection_->display.get());
  end_for_lost_window_system(std::string("the connection to the Wayland compositor was lost (") +
                             std::strerror(error != 0 ? error : EPIPE) + ")");
}

}  // namespace

std::unique_ptr<Screen> make_wayland_screen() { return std::make_unique<WaylandScreen>(); }

}  // namespace egaview
