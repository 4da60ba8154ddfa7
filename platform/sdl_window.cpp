#include "platform/sdl_window.h"

#include <SDL.h>
#include <poll.h>

#include <array>
#include <cstdlib>
#include <string_view>
#include <utility>

#include "platform/key_texts.h"
#include "platform/screen_area.h"
#include "platform/sdl_key_texts.h"
#include "platform/sdl_window_icon.h"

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
struct RendererDeleter {
  void operator()(SDL_Renderer* renderer) const { SDL_DestroyRenderer(renderer); }
};
struct TextureDeleter {
  void operator()(SDL_Texture* texture) const { SDL_DestroyTexture(texture); }
};

// Whether descriptor has bytes to read (or its end) right now.
bool readable_now(int descriptor) {
  pollfd entry{descriptor, POLLIN, 0};
  return poll(&entry, 1, 0) > 0;
}

// The window of the graphics mode: SDL's renderer draws a streaming texture
// that holds the last frame presented.
class SdlRendererWindow final : public Screen {
 public:
  SdlRendererWindow() = default;
  ~SdlRendererWindow() override { close(); }
  SdlRendererWindow(const SdlRendererWindow&) = delete;
  SdlRendererWindow& operator=(const SdlRendererWindow&) = delete;

  // Starts SDL for video and opens a 640 x 480 window. False when there is
  // no display: SDL cannot start, or it could only pick its invisible
  // "offscreen" or "dummy" driver without SDL_VIDEODRIVER asking for it.
  bool open(std::string_view title) override;
  void set_title(std::string_view title) override;
  // Shows the frame, scaled to the largest 4:3 area of the window.
  void present(const Framebuffer& frame) override;
  // Each key press (key repeat included) gives its key text; Alt+Enter
  // toggles fullscreen. SDL cannot wait on its events and a descriptor
  // together, so input_descriptor is looked at once, before the wait: when
  // it is readable the window only handles what is pending, and a byte that
  // arrives during the wait is seen when the wait ends.
  ScreenState wait_for_events(int wait_ms, int input_descriptor, std::deque<std::string>& keys) override;
  // Destroys the window and ends SDL.
  void close() override;

 private:
  // Creates the window, its renderer and the screen texture, and shows a
  // black screen; false when any of them cannot be created.
  bool create(std::string_view title);
  // Handles one event; true when the window must be drawn again.
  bool handle_event(const SDL_Event& event, std::deque<std::string>& keys);
  void toggle_fullscreen();
  // Draws the texture, which holds the last frame presented, into the 4:3
  // area of the window, one screen row at a time so that every output row
  // shows exactly the screen row that covers it.
  void draw();

  bool sdl_started_ = false;
  std::unique_ptr<SDL_Window, WindowDeleter> window_;
  std::unique_ptr<SDL_Renderer, RendererDeleter> renderer_;
  std::unique_ptr<SDL_Texture, TextureDeleter> texture_;
  bool closed_ = false;
};

bool SdlRendererWindow::open(std::string_view title) {
  // The terminal code owns SIGINT and SIGTERM.
  SDL_SetHintWithPriority(SDL_HINT_NO_SIGNAL_HANDLERS, "1", SDL_HINT_OVERRIDE);
  // The viewer writes no file, and neither may the libraries behind its
  // window: the GL drivers keep shader caches on disk (Mesa's under
  // ~/.cache, NVIDIA's too), and without a session bus D-Bus would start one
  // (dbus-launch), which writes its address under ~/.dbus. A user's own
  // setting of these is kept.
  setenv("MESA_SHADER_CACHE_DISABLE", "true", 0);
  setenv("__GL_SHADER_DISK_CACHE", "0", 0);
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

void SdlRendererWindow::close() {
  texture_.reset();
  renderer_.reset();
  window_.reset();
  if (sdl_started_) SDL_Quit();
  sdl_started_ = false;
}

void SdlRendererWindow::set_title(std::string_view title) {
  SDL_SetWindowTitle(window_.get(), std::string(title).c_str());
}

bool SdlRendererWindow::create(std::string_view title) {
  window_.reset(SDL_CreateWindow(std::string(title).c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                 window_width_px, window_height_px,
                                 SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI));
  if (!window_) return false;
  show_program_icon(window_.get());
  // No SDL_RENDERER_PRESENTVSYNC: a present must never hold up the key loop.
  renderer_.reset(SDL_CreateRenderer(window_.get(), -1, SDL_RENDERER_ACCELERATED));
  if (!renderer_) renderer_.reset(SDL_CreateRenderer(window_.get(), -1, SDL_RENDERER_SOFTWARE));
  if (!renderer_) return false;
  texture_.reset(SDL_CreateTexture(renderer_.get(), SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING,
                                   screen_width_px, screen_height_px));
  if (!texture_) return false;
  // Set on the texture rather than by hint, so that no environment setting
  // can blur the pixels.
  SDL_SetTextureScaleMode(texture_.get(), SDL_ScaleModeNearest);
  present(Framebuffer{});
  return true;
}

void SdlRendererWindow::present(const Framebuffer& frame) {
  void* texture_pixels = nullptr;
  int pitch_bytes = 0;
  if (SDL_LockTexture(texture_.get(), nullptr, &texture_pixels, &pitch_bytes) == 0) {
    auto* row_start = static_cast<unsigned char*>(texture_pixels);
    for (int y = 0; y < screen_height_px; ++y) {
      auto* row = reinterpret_cast<Uint32*>(row_start + y * pitch_bytes);
      for (int x = 0; x < screen_width_px; ++x) {
        row[x] = 0xFF000000u | ega_palette_rgb[frame.get_pixel(x, y) & 0x0F];
      }
    }
    SDL_UnlockTexture(texture_.get());
  }
  draw();
}

void SdlRendererWindow::draw() {
  int output_width_px = 0;
  int output_height_px = 0;
  SDL_GetRendererOutputSize(renderer_.get(), &output_width_px, &output_height_px);
  const ScreenArea area = screen_area_for_output(output_width_px, output_height_px);
  SDL_SetRenderDrawColor(renderer_.get(), 0, 0, 0, 255);
  SDL_RenderClear(renderer_.get());
  for (int y = 0; y < screen_height_px; ++y) {
    const int top = area_row_top(y, area.height_px);
    const int height = area_row_top(y + 1, area.height_px) - top;
    if (height == 0) continue;
    const SDL_Rect source{0, y, screen_width_px, 1};
    const SDL_Rect target{area.x, area.y + top, area.width_px, height};
    SDL_RenderCopy(renderer_.get(), texture_.get(), &source, &target);
  }
  SDL_RenderPresent(renderer_.get());
}

ScreenState SdlRendererWindow::wait_for_events(int wait_ms, int input_descriptor,
                                               std::deque<std::string>& keys) {
  if (input_descriptor != no_descriptor && readable_now(input_descriptor)) wait_ms = 0;
  SDL_Event event;
  bool has_event = wait_ms > 0 ? SDL_WaitEventTimeout(&event, wait_ms) != 0 : SDL_PollEvent(&event) != 0;
  bool needs_drawing = false;
  while (has_event) {
    if (handle_event(event, keys)) needs_drawing = true;
    has_event = SDL_PollEvent(&event) != 0;
  }
  if (needs_drawing && !closed_) draw();
  return closed_ ? ScreenState::closed : ScreenState::open;
}

bool SdlRendererWindow::handle_event(const SDL_Event& event, std::deque<std::string>& keys) {
  switch (event.type) {
    case SDL_QUIT: closed_ = true; return false;
    case SDL_WINDOWEVENT:
      switch (event.window.event) {
        case SDL_WINDOWEVENT_CLOSE: closed_ = true; return false;
        case SDL_WINDOWEVENT_EXPOSED:
        case SDL_WINDOWEVENT_SIZE_CHANGED: return true;
        default: return false;
      }
    case SDL_KEYDOWN: {
      const SDL_Keysym& keysym = event.key.keysym;
      if (is_fullscreen_toggle(keysym.sym, keysym.mod)) {
        // A held Alt+Enter would otherwise flip the window back and forth.
        if (event.key.repeat == 0) toggle_fullscreen();
        return false;
      }
      std::string key = key_text_for_key_press(keysym.sym, keysym.mod);
      if (!key.empty()) keys.push_back(std::move(key));
      return false;
    }
    case SDL_TEXTINPUT: append_text_input_keys(event.text.text, keys); return false;
    default: return false;
  }
}

void SdlRendererWindow::toggle_fullscreen() {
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

std::unique_ptr<Screen> make_sdl_window() { return std::make_unique<SdlRendererWindow>(); }

}  // namespace egaview
