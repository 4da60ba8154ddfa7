#include "platform/screens/window/sdl_window.h"

#include <SDL.h>
#include <poll.h>

#include <array>
#include <chrono>
#include <cstdlib>
#include <optional>
#include <string_view>
#include <utility>

#include "platform/screens/window/descriptor_waker.h"
#include "platform/screens/window/sdl_key_texts.h"
#include "platform/screens/window/sdl_window_drawing.h"
#include "platform/screens/window/sdl_window_icon.h"
#include "platform/screens/window/x11_connection.h"
#include "platform/services/key_texts.h"

namespace egaview {

using namespace std::string_view_literals;

namespace {

constexpr int window_width_px = 640;
constexpr int window_height_px = 480;

// The keys whose key text is the same whatever the modifiers; only Alt+Enter
// is taken first, as the fullscreen toggle.
constexpr std::array<std::pair<SDL_Keycode, std::string_view>, 27> fixed_key_texts = {{
    {SDLK_UP, key_text::up},
    {SDLK_DOWN, key_text::down},
    {SDLK_LEFT, key_text::left},
    {SDLK_RIGHT, key_text::right},
    {SDLK_HOME, key_text::home},
    {SDLK_END, key_text::end},
    {SDLK_PAGEUP, key_text::page_up},
    {SDLK_PAGEDOWN, key_text::page_down},
    {SDLK_INSERT, key_text::insert},
    {SDLK_DELETE, key_text::delete_key},
    {SDLK_F1, key_text::function_keys[0]},
    {SDLK_F2, key_text::function_keys[1]},
    {SDLK_F3, key_text::function_keys[2]},
    {SDLK_F4, key_text::function_keys[3]},
    {SDLK_F5, key_text::function_keys[4]},
    {SDLK_F6, key_text::function_keys[5]},
    {SDLK_F7, key_text::function_keys[6]},
    {SDLK_F8, key_text::function_keys[7]},
    {SDLK_F9, key_text::function_keys[8]},
    {SDLK_F10, key_text::function_keys[9]},
    {SDLK_F11, key_text::function_keys[10]},
    {SDLK_F12, key_text::function_keys[11]},
    {SDLK_ESCAPE, key_text::escape},
    {SDLK_RETURN, key_text::enter},
    {SDLK_KP_ENTER, key_text::enter},
    {SDLK_BACKSPACE, key_text::backspace},
    {SDLK_TAB, key_text::tab},
}};

bool is_enter(SDL_Keycode keycode) { return keycode == SDLK_RETURN || keycode == SDLK_KP_ENTER; }

// SDL_VIDEODRIVER holds one driver name or a comma-separated list of them.
bool names_driver(std::string_view requested, std::string_view driver) {
  while (!requested.empty()) {
    const std::size_t comma = requested.find(',');
    const std::string_view name = requested.substr(0, comma);
    if (name.size() == driver.size() && SDL_strncasecmp(name.data(), driver.data(), name.size()) == 0) {
      return true;
    }
    if (comma == std::string_view::npos) break;
    requested.remove_prefix(comma + 1);
  }
  return false;
}

// Without a display SDL silently falls back to a driver whose windows nobody
// sees; that counts as a display only when SDL_VIDEODRIVER asked for it.
bool video_driver_shows_windows() {
  const std::string_view driver = SDL_GetCurrentVideoDriver();
  if (driver != "offscreen" && driver != "dummy") return true;
  const char* requested = std::getenv("SDL_VIDEODRIVER");
  return requested != nullptr && names_driver(requested, driver);
}

struct WindowDeleter {
  void operator()(SDL_Window* window) const { SDL_DestroyWindow(window); }
};

// Whether descriptor has bytes to read (or its end) right now.
bool readable_now(int descriptor) {
  pollfd entry{descriptor, POLLIN, 0};
  return poll(&entry, 1, 0) > 0;
}

// A user who names one of SDL's render drivers asks for SDL's renderer.
bool renderer_requested() {
  const char* driver = std::getenv("SDL_RENDER_DRIVER");
  return driver != nullptr && *driver != '\0';
}

// Ends an SDL event wait from another thread; handled as no event at all.
void push_wake_event() {
  SDL_Event event{};
  event.type = SDL_USEREVENT;
  SDL_PushEvent(&event);
}

// The window of the graphics mode. It draws into its own surface, or where
// SDL gives none, through SDL's renderer (sdl_window_drawing.h).
class SdlWindow final : public Screen {
 public:
  SdlWindow() = default;
  ~SdlWindow() override { close(); }
  SdlWindow(const SdlWindow&) = delete;
  SdlWindow& operator=(const SdlWindow&) = delete;

  // Starts SDL for video and opens a 640 x 480 window. False when there is
  // no display: SDL cannot start, or it could only pick its invisible
  // "offscreen" or "dummy" driver without SDL_VIDEODRIVER asking for it.
  bool open(std::string_view title) override;
  void set_title(std::string_view title) override;
  // Shows the frame, scaled to the largest 4:3 area of the window.
  void present(const Framebuffer& frame) override { drawing_->show(frame); }
  // Each key press (key repeat included) gives its key text; Alt+Enter
  // toggles fullscreen. SDL's wait sleeps on the window system alone, so a
  // thread of the window's own watches input_descriptor during the wait and
  // ends it with an event once the descriptor is readable.
  ScreenState wait_for_events(int wait_ms, int input_descriptor, std::deque<std::string>& keys) override;
  // Destroys the window and ends SDL.
  void close() override;

 private:
  // Creates the window and its drawing, and shows a black screen; false when
  // either cannot be created.
  bool create(std::string_view title);
  // Waits at most wait_ms (-1: as long as it takes) for the first event.
  bool wait_for_event(int wait_ms, int input_descriptor, SDL_Event& event);
  // The same on X11: the X connection and input_descriptor are watched
  // together and SDL is only polled, so that SDL never sends the window the
  // X event that ends its own wait (x11_connection.h says why not).
  bool wait_on_x11_connection(int wait_ms, int input_descriptor, SDL_Event& event);
  // Handles one event; notes in redraw when the window must be drawn again.
  void handle_event(const SDL_Event& event, std::deque<std::string>& keys, std::optional<Redraw>& redraw);
  void toggle_fullscreen();

  bool sdl_started_ = false;
  std::unique_ptr<SDL_Window, WindowDeleter> window_;
  std::unique_ptr<WindowDrawing> drawing_;
  std::unique_ptr<DescriptorWaker> waker_;
  int x11_descriptor_ = no_descriptor;
  bool closed_ = false;
};

bool SdlWindow::open(std::string_view title) {
  // The terminal code owns SIGINT and SIGTERM.
  SDL_SetHintWithPriority(SDL_HINT_NO_SIGNAL_HANDLERS, "1", SDL_HINT_OVERRIDE);
  // Without it SDL backs the window's surface with a GL texture.
  SDL_SetHintWithPriority(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0", SDL_HINT_OVERRIDE);
  // The viewer writes no file, and neither may the libraries behind its
  // window: without a session bus D-Bus would start one (dbus-launch), which
  // writes its address under ~/.dbus. A user's own setting is kept.
  setenv("DBUS_SESSION_BUS_ADDRESS", "disabled:", 0);
  // Without WAYLAND_DISPLAY there is no Wayland session to join, and SDL's
  // probe for one would only make libwayland print an error of its own on
  // the user's terminal (with no XDG_RUNTIME_DIR, as over ssh). A driver
  // the user names in SDL_VIDEODRIVER still comes first.
  if (std::getenv("WAYLAND_DISPLAY") == nullptr) SDL_SetHint(SDL_HINT_VIDEODRIVER, "x11,offscreen,dummy");
  sdl_started_ = true;
  if (SDL_Init(SDL_INIT_VIDEO) != 0 || !video_driver_shows_windows() || !create(title)) {
    close();
    return false;
  }
  return true;
}

void SdlWindow::close() {
  // The waker's thread pushes SDL events: it ends before SDL does.
  waker_.reset();
  drawing_.reset();
  window_.reset();
  if (sdl_started_) SDL_Quit();
  sdl_started_ = false;
}

void SdlWindow::set_title(std::string_view title) {
  SDL_SetWindowTitle(window_.get(), std::string(title).c_str());
}

bool SdlWindow::create(std::string_view title) {
  window_.reset(SDL_CreateWindow(std::string(title).c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                 window_width_px, window_height_px,
                                 SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI));
  if (!window_) return false;
  x11_descriptor_ = x11_connection_descriptor(window_.get());
  show_program_icon(window_.get());
  if (!renderer_requested()) drawing_ = make_surface_drawing(window_.get());
  if (!drawing_) drawing_ = make_renderer_drawing(window_.get());
  if (!drawing_) return false;
  present(Framebuffer{});
  return true;
}

ScreenState SdlWindow::wait_for_events(int wait_ms, int input_descriptor, std::deque<std::string>& keys) {
  SDL_Event event;
  bool has_event = wait_for_event(wait_ms, input_descriptor, event);
  std::optional<Redraw> redraw;
  while (has_event) {
    handle_event(event, keys, redraw);
    has_event = SDL_PollEvent(&event) != 0;
  }
  if (redraw && !closed_) drawing_->redraw(*redraw);
  return closed_ ? ScreenState::closed : ScreenState::open;
}

bool SdlWindow::wait_for_event(int wait_ms, int input_descriptor, SDL_Event& event) {
  if (wait_ms == 0 || (input_descriptor != no_descriptor && readable_now(input_descriptor))) {
    return SDL_PollEvent(&event) != 0;
  }
  if (x11_descriptor_ != no_descriptor) return wait_on_x11_connection(wait_ms, input_descriptor, event);
  if (input_descriptor == no_descriptor) return SDL_WaitEventTimeout(&event, wait_ms) != 0;
  if (!waker_) waker_ = std::make_unique<DescriptorWaker>(push_wake_event);
  waker_->watch(input_descriptor);
  const bool has_event = SDL_WaitEventTimeout(&event, wait_ms) != 0;
  waker_->stop_watching();
  return has_event;
}

bool SdlWindow::wait_on_x11_connection(int wait_ms, int input_descriptor, SDL_Event& event) {
  using Clock = std::chrono::steady_clock;
  const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(wait_ms);
  for (;;) {
    // Polling SDL also reads whatever Xlib holds already, so that the poll
    // below waits only for what is still to come.
    if (SDL_PollEvent(&event) != 0) return true;
    int timeout_ms = -1;
    if (wait_ms != no_time_limit_ms) {
      timeout_ms =
          static_cast<int>(std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count());
      if (timeout_ms <= 0) return false;
    }
    pollfd entries[2] = {{x11_descriptor_, POLLIN, 0}, {input_descriptor, POLLIN, 0}};
    const nfds_t watched = input_descriptor != no_descriptor ? 2 : 1;
    const int ready = poll(entries, watched, timeout_ms);
    // A signal, or standard input readable: the host has something to see to.
    if (ready < 0 || (watched == 2 && entries[1].revents != 0)) return SDL_PollEvent(&event) != 0;
    if (ready == 0) return false;
  }
}

void SdlWindow::handle_event(const SDL_Event& event, std::deque<std::string>& keys,
                             std::optional<Redraw>& redraw) {
  switch (event.type) {
    case SDL_QUIT: closed_ = true; return;
    case SDL_WINDOWEVENT:
      switch (event.window.event) {
        case SDL_WINDOWEVENT_CLOSE: closed_ = true; return;
        case SDL_WINDOWEVENT_EXPOSED:
          if (!redraw) redraw = Redraw::exposed;
          return;
        case SDL_WINDOWEVENT_SIZE_CHANGED: redraw = Redraw::resized; return;
        default: return;
      }
    case SDL_KEYDOWN: {
      const SDL_Keysym& keysym = event.key.keysym;
      if (is_fullscreen_toggle(keysym.sym, keysym.mod)) {
        // A held Alt+Enter would otherwise flip the window back and forth.
        if (event.key.repeat == 0) toggle_fullscreen();
        return;
      }
      std::string key = key_text_for_key_press(keysym.sym, keysym.mod);
      if (!key.empty()) keys.push_back(std::move(key));
      return;
    }
    case SDL_TEXTINPUT: append_text_input_keys(event.text.text, keys); return;
    default: return;
  }
}

void SdlWindow::toggle_fullscreen() {
  const bool fullscreen = (SDL_GetWindowFlags(window_.get()) & SDL_WINDOW_FULLSCREEN) != 0;
  SDL_SetWindowFullscreen(window_.get(), fullscreen ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP);
}

}  // namespace

std::string key_text_for_key_press(std::int32_t sdl_keycode, std::uint16_t sdl_modifiers) {
  if (is_fullscreen_toggle(sdl_keycode, sdl_modifiers)) return {};
  for (const auto& [keycode, text] : fixed_key_texts) {
    if (keycode == sdl_keycode) return std::string(text);
  }
  // Ctrl with a letter gives the control characters 1-26, and Ctrl with the
  // left bracket, the backslash or the right bracket gives 27-29, as on the
  // BIOS keyboard: Ctrl+[ is an Esc.
  const bool ctrl_only = (sdl_modifiers & KMOD_CTRL) != 0 && (sdl_modifiers & KMOD_ALT) == 0;
  if (ctrl_only && sdl_keycode >= SDLK_a && sdl_keycode <= SDLK_z) {
    return std::string(1, static_cast<char>(sdl_keycode - SDLK_a + 1));
  }
  if (ctrl_only && sdl_keycode >= SDLK_LEFTBRACKET && sdl_keycode <= SDLK_RIGHTBRACKET) {
    return std::string(1, static_cast<char>(sdl_keycode - SDLK_LEFTBRACKET + 0x1b));
  }
  return {};
}

bool is_fullscreen_toggle(std::int32_t sdl_keycode, std::uint16_t sdl_modifiers) {
  return is_enter(sdl_keycode) && (sdl_modifiers & KMOD_ALT) != 0;
}

void append_text_input_keys(std::string_view utf8_text, std::deque<std::string>& keys) {
  for (const char c : utf8_text) {
    if (c >= ' ' && c <= '~') keys.emplace_back(1, c);
  }
}

std::unique_ptr<Screen> make_sdl_window() { return std::make_unique<SdlWindow>(); }

}  // namespace egaview
