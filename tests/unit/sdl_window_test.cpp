#include "platform/screens/window/sdl_window.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/screens/screen_area.h"
#include "platform/screens/window/sdl_key_texts.h"

namespace egaview {
namespace {

using namespace std::string_literals;

// Sets (or, given nullopt, removes) an environment variable for the
// lifetime of the object.
class ScopedEnvironmentVariable {
 public:
  ScopedEnvironmentVariable(const char* name, std::optional<std::string> value) : name_(name) {
    if (const char* previous = std::getenv(name)) previous_ = previous;
    if (value) {
      setenv(name, value->c_str(), 1);
    } else {
      unsetenv(name);
    }
  }
  ~ScopedEnvironmentVariable() {
    if (previous_) {
      setenv(name_, previous_->c_str(), 1);
    } else {
      unsetenv(name_);
    }
  }
  ScopedEnvironmentVariable(const ScopedEnvironmentVariable&) = delete;
  ScopedEnvironmentVariable& operator=(const ScopedEnvironmentVariable&) = delete;

 private:
  const char* name_;
  std::optional<std::string> previous_;
};

// --- Key texts ------------------------------------------------------------

TEST(SdlKeyTexts, KeyPressesGiveThePcKeyTexts) {
  struct Case {
    SDL_Keycode keycode;
    Uint16 modifiers;
    std::string expected;
  };
  const Case cases[] = {
      {SDLK_UP, KMOD_NONE, "\0H"s},
      {SDLK_DOWN, KMOD_NONE, "\0P"s},
      {SDLK_LEFT, KMOD_NONE, "\0K"s},
      {SDLK_RIGHT, KMOD_NONE, "\0M"s},
      {SDLK_HOME, KMOD_NONE, "\0G"s},
      {SDLK_END, KMOD_NONE, "\0O"s},
      {SDLK_PAGEUP, KMOD_NONE, "\0I"s},
      {SDLK_PAGEDOWN, KMOD_NONE, "\0Q"s},
      {SDLK_INSERT, KMOD_NONE, "\0R"s},
      {SDLK_DELETE, KMOD_NONE, "\0S"s},
      {SDLK_F1, KMOD_NONE, "\0;"s},
      {SDLK_F5, KMOD_NONE, "\0?"s},
      {SDLK_F10, KMOD_NONE, "\0D"s},
      {SDLK_F11, KMOD_NONE, "\0\x85"s},
      {SDLK_F12, KMOD_NONE, "\0\x86"s},
      {SDLK_ESCAPE, KMOD_NONE, "\x1b"},
      {SDLK_RETURN, KMOD_NONE, "\r"},
      {SDLK_KP_ENTER, KMOD_NONE, "\r"},
      {SDLK_BACKSPACE, KMOD_NONE, "\b"},
      {SDLK_TAB, KMOD_NONE, "\t"},
      {SDLK_RIGHT, KMOD_LSHIFT, "\0M"s},
      {SDLK_a, KMOD_LCTRL, "\x01"},
      {SDLK_z, KMOD_RCTRL | KMOD_SHIFT, "\x1a"},
      {SDLK_LEFTBRACKET, KMOD_LCTRL, "\x1b"},
      {SDLK_BACKSLASH, KMOD_RCTRL, "\x1c"},
      {SDLK_RIGHTBRACKET, KMOD_LCTRL, "\x1d"},
      {SDLK_LEFTBRACKET, KMOD_NONE, ""},
      // Printable characters come as text input, not from the key press.
      {SDLK_a, KMOD_NONE, ""},
      {SDLK_a, KMOD_LSHIFT, ""},
      {SDLK_1, KMOD_NONE, ""},
      {SDLK_SPACE, KMOD_NONE, ""},
      {SDLK_a, KMOD_LCTRL | KMOD_LALT, ""},
      {SDLK_LSHIFT, KMOD_LSHIFT, ""},
      // Alt+Enter is the fullscreen toggle.
      {SDLK_RETURN, KMOD_LALT, ""},
      {SDLK_KP_ENTER, KMOD_RALT, ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(key_text_for_key_press(c.keycode, c.modifiers), c.expected)
        << SDL_GetKeyName(c.keycode) << " with modifiers " << c.modifiers;
  }
}

TEST(SdlKeyTexts, TextInputGivesOneKeyPerPrintableAsciiCharacter) {
  std::deque<std::string> keys;
  append_text_input_keys("a", keys);
  append_text_input_keys("B ~", keys);
  append_text_input_keys("\xc3\xa9", keys);  // e acute: no 8-bit key text
  EXPECT_EQ(keys, (std::deque<std::string>{"a", "B", " ", "~"}));
}

// --- The window, with SDL's dummy driver ----------------------------------

// SDL numbers windows from 1; the window under test is the one with its title.
SDL_Window* window_titled(const char* title) {
  for (Uint32 id = 1; id < 64; ++id) {
    SDL_Window* window = SDL_GetWindowFromID(id);
    if (window != nullptr && std::strcmp(SDL_GetWindowTitle(window), title) == 0) return window;
  }
  return nullptr;
}

// The window's pixels as 0xRRGGBB, row by row: from its renderer where it
// draws through one, else from its surface.
std::vector<Uint32> read_window_pixels(SDL_Window* window, int width_px, int height_px) {
  std::vector<Uint32> pixels(static_cast<std::size_t>(width_px * height_px));
  const int pitch_bytes = width_px * static_cast<int>(sizeof(Uint32));
  if (SDL_Renderer* renderer = SDL_GetRenderer(window)) {
    const int result =
        SDL_RenderReadPixels(renderer, nullptr, SDL_PIXELFORMAT_ARGB8888, pixels.data(), pitch_bytes);
    EXPECT_EQ(result, 0) << SDL_GetError();
  } else {
    SDL_Surface* surface = SDL_GetWindowSurface(window);
    EXPECT_NE(surface, nullptr) << SDL_GetError();
    if (surface == nullptr) return {};
    EXPECT_EQ(surface->w, width_px);
    EXPECT_EQ(surface->h, height_px);
    const int result =
        SDL_ConvertPixels(width_px, height_px, surface->format->format, surface->pixels, surface->pitch,
                          SDL_PIXELFORMAT_ARGB8888, pixels.data(), pitch_bytes);
    EXPECT_EQ(result, 0) << SDL_GetError();
  }
  for (Uint32& pixel : pixels) pixel &= 0xFFFFFF;
  return pixels;
}

// A frame whose colour changes from every pixel to the next, along rows and
// columns, so that a row or column shown in the wrong place is seen.
Framebuffer diagonal_stripes() {
  Framebuffer frame;
  for (int y = 0; y < screen_height_px; ++y) {
    for (int x = 0; x < screen_width_px; ++x) {
      frame.pixels[static_cast<std::size_t>(y * screen_width_px + x)] =
          static_cast<std::uint8_t>((x + y) % 16);
    }
  }
  return frame;
}

// What a window of that size shows of frame: black bars around the 4:3
// area; in it, output pixel (c, r) shows screen pixel
// (c * 320 / area width, r * 200 / area height).
std::vector<Uint32> expected_window_pixels(const Framebuffer& frame, int width_px, int height_px) {
  const ScreenArea area = screen_area_for_output(width_px, height_px);
  std::vector<Uint32> pixels(static_cast<std::size_t>(width_px * height_px), 0x000000);
  for (int r = 0; r < area.height_px; ++r) {
    for (int c = 0; c < area.width_px; ++c) {
      const int x = c * screen_width_px / area.width_px;
      const int y = r * screen_height_px / area.height_px;
      pixels[static_cast<std::size_t>((area.y + r) * width_px + area.x + c)] =
          ega_palette_rgb[frame.get_pixel(x, y)];
    }
  }
  return pixels;
}

// The first differing pixel, for a readable failure.
std::string first_difference(const std::vector<Uint32>& actual, const std::vector<Uint32>& expected,
                             int width_px) {
  for (std::size_t i = 0; i < actual.size() && i < expected.size(); ++i) {
    if (actual[i] != expected[i]) {
      char text[96];
      std::snprintf(text, sizeof text, "at (%d, %d): %06X, expected %06X", static_cast<int>(i) % width_px,
                    static_cast<int>(i) / width_px, actual[i], expected[i]);
      return text;
    }
  }
  return actual.size() == expected.size() ? "none" : "sizes differ";
}

SDL_Event key_press(SDL_Keycode keycode, Uint16 modifiers = KMOD_NONE, Uint8 repeat = 0) {
  SDL_Event event{};
  event.type = SDL_KEYDOWN;
  event.key.state = SDL_PRESSED;
  event.key.repeat = repeat;
  event.key.keysym.sym = keycode;
  event.key.keysym.scancode = SDL_GetScancodeFromKey(keycode);
  event.key.keysym.mod = modifiers;
  return event;
}

SDL_Event key_release(SDL_Keycode keycode) {
  SDL_Event event = key_press(keycode);
  event.type = SDL_KEYUP;
  event.key.state = SDL_RELEASED;
  return event;
}

SDL_Event text_input(const char* text) {
  SDL_Event event{};
  event.type = SDL_TEXTINPUT;
  std::strncpy(event.text.text, text, sizeof event.text.text - 1);
  return event;
}

SDL_Event window_event(SDL_WindowEventID id, int data1 = 0, int data2 = 0) {
  SDL_Event event{};
  event.type = SDL_WINDOWEVENT;
  event.window.event = static_cast<Uint8>(id);
  event.window.data1 = data1;
  event.window.data2 = data2;
  return event;
}

// The SDL window opened with title, or nullptr when it does not open.
std::unique_ptr<Screen> opened_sdl_window(const char* title) {
  std::unique_ptr<Screen> window = make_sdl_window();
  if (!window->open(title)) return nullptr;
  return window;
}

SDL_Event quit_event() {
  SDL_Event event{};
  event.type = SDL_QUIT;
  return event;
}

// The window draws into its own surface unless SDL_RENDER_DRIVER asks for
// SDL's renderer, the way taken where SDL gives no surface; every test of
// the window runs both ways.
enum class Drawing { own_surface, sdl_renderer };

class SdlWindowTest : public ::testing::TestWithParam<Drawing> {
 protected:
  void SetUp() override {
    window_ = opened_sdl_window(title_);
    ASSERT_NE(window_, nullptr) << SDL_GetError();
    sdl_window_ = window_titled(title_);
    ASSERT_NE(sdl_window_, nullptr);
  }

  // Pushes the events and lets the window handle them.
  std::deque<std::string> keys_after(const std::vector<SDL_Event>& events) {
    for (SDL_Event event : events) EXPECT_EQ(SDL_PushEvent(&event), 1) << SDL_GetError();
    std::deque<std::string> keys;
    state_ = window_->wait_for_events(0, no_descriptor, keys);
    return keys;
  }

  static constexpr const char* title_ = "egaview - TEST.ARC";
  ScopedEnvironmentVariable video_driver_{"SDL_VIDEODRIVER", "dummy"};
  ScopedEnvironmentVariable render_driver_{"SDL_RENDER_DRIVER", GetParam() == Drawing::sdl_renderer
                                                                    ? std::optional<std::string>("software")
                                                                    : std::nullopt};
  std::unique_ptr<Screen> window_;
  SDL_Window* sdl_window_ = nullptr;
  ScreenState state_ = ScreenState::open;
};

TEST_P(SdlWindowTest, OpensA640By480ResizableWindowShowingBlack) {
  int width_px = 0;
  int height_px = 0;
  SDL_GetWindowSize(sdl_window_, &width_px, &height_px);
  EXPECT_EQ(width_px, 640);
  EXPECT_EQ(height_px, 480);
  EXPECT_NE(SDL_GetWindowFlags(sdl_window_) & SDL_WINDOW_RESIZABLE, 0u);
  const std::vector<Uint32> black(640 * 480, 0x000000);
  EXPECT_EQ(read_window_pixels(sdl_window_, 640, 480), black);
}

TEST_P(SdlWindowTest, DrawsIntoItsOwnSurfaceUnlessARendererIsAskedFor) {
  EXPECT_EQ(SDL_GetRenderer(sdl_window_) != nullptr, GetParam() == Drawing::sdl_renderer);
}

TEST_P(SdlWindowTest, PresentShowsThePaletteColoursStretchedTo4To3) {
  const Framebuffer frame = diagonal_stripes();
  window_->present(frame);
  const std::vector<Uint32> actual = read_window_pixels(sdl_window_, 640, 480);
  const std::vector<Uint32> expected = expected_window_pixels(frame, 640, 480);
  EXPECT_TRUE(actual == expected) << "first difference " << first_difference(actual, expected, 640);
  // Pixel (x, y) covers columns 2x to 2x+1 and rows 2.4y to 2.4(y+1).
  EXPECT_EQ(actual[0 * 640 + 1], ega_palette_rgb[0]);
  EXPECT_EQ(actual[2 * 640 + 0], ega_palette_rgb[0]);
  EXPECT_EQ(actual[3 * 640 + 0], ega_palette_rgb[1]);
  EXPECT_EQ(actual[479 * 640 + 639], ega_palette_rgb[(319 + 199) % 16]);
}

TEST_P(SdlWindowTest, ResizedWindowShowsTheLastFrameIn4To3WithBlackBars) {
  const Framebuffer frame = diagonal_stripes();
  window_->present(frame);
  struct Size {
    int width_px;
    int height_px;
  };
  for (const Size size : {Size{800, 480}, Size{640, 600}, Size{1280, 720}, Size{640, 480}}) {
    SDL_SetWindowSize(sdl_window_, size.width_px, size.height_px);
    // The resize reaches the window as an event; it redraws from the last frame.
    EXPECT_TRUE(keys_after({}).empty());
    const std::vector<Uint32> actual = read_window_pixels(sdl_window_, size.width_px, size.height_px);
    const std::vector<Uint32> expected = expected_window_pixels(frame, size.width_px, size.height_px);
    EXPECT_TRUE(actual == expected) << size.width_px << " x " << size.height_px << ": first difference "
                                    << first_difference(actual, expected, size.width_px);
  }
}

TEST_P(SdlWindowTest, KeyPressesAndTextInputComeBackAsKeyTexts) {
  const std::deque<std::string> keys = keys_after({
      key_press(SDLK_RIGHT),
      key_release(SDLK_RIGHT),
      key_press(SDLK_RIGHT, KMOD_NONE, 1),  // key repeat
      key_press(SDLK_HOME),
      key_press(SDLK_END),
      key_press(SDLK_LEFT),
      key_press(SDLK_F12),
      key_press(SDLK_a),  // a printable key press is followed by its text
      text_input("a"),
      key_press(SDLK_a, KMOD_LSHIFT),
      text_input("A"),
      key_press(SDLK_c, KMOD_LCTRL),
      key_press(SDLK_KP_ENTER),
      key_press(SDLK_ESCAPE),
  });
  EXPECT_EQ(keys, (std::deque<std::string>{"\0M"s, "\0M"s, "\0G"s, "\0O"s, "\0K"s, "\0\x86"s, "a", "A",
                                           "\x03", "\r", "\x1b"}));
  EXPECT_EQ(state_, ScreenState::open);
}

TEST_P(SdlWindowTest, WindowActionsGiveNoKeys) {
  EXPECT_TRUE(keys_after({window_event(SDL_WINDOWEVENT_RESIZED, 800, 600),
                          window_event(SDL_WINDOWEVENT_SIZE_CHANGED, 800, 600),
                          window_event(SDL_WINDOWEVENT_EXPOSED), window_event(SDL_WINDOWEVENT_FOCUS_LOST)})
                  .empty());
  EXPECT_EQ(state_, ScreenState::open);

  EXPECT_TRUE(keys_after({key_press(SDLK_RETURN, KMOD_LALT), key_release(SDLK_RETURN)}).empty());
  EXPECT_NE(SDL_GetWindowFlags(sdl_window_) & SDL_WINDOW_FULLSCREEN_DESKTOP, 0u);
  // A held Alt+Enter does not flip back.
  EXPECT_TRUE(keys_after({key_press(SDLK_RETURN, KMOD_LALT, 1)}).empty());
  EXPECT_NE(SDL_GetWindowFlags(sdl_window_) & SDL_WINDOW_FULLSCREEN_DESKTOP, 0u);
  EXPECT_TRUE(keys_after({key_press(SDLK_KP_ENTER, KMOD_RALT)}).empty());
  EXPECT_EQ(SDL_GetWindowFlags(sdl_window_) & SDL_WINDOW_FULLSCREEN, 0u);
  EXPECT_EQ(state_, ScreenState::open);
}

TEST_P(SdlWindowTest, QuitAndWindowCloseEndTheWindowKeepingEarlierKeys) {
  EXPECT_EQ(keys_after({key_press(SDLK_LEFT), quit_event()}), (std::deque<std::string>{"\0K"s}));
  EXPECT_EQ(state_, ScreenState::closed);
  // Once closed it stays closed.
  EXPECT_TRUE(keys_after({}).empty());
  EXPECT_EQ(state_, ScreenState::closed);
}

TEST_P(SdlWindowTest, WindowCloseEventEndsTheWindow) {
  EXPECT_TRUE(keys_after({window_event(SDL_WINDOWEVENT_CLOSE)}).empty());
  EXPECT_EQ(state_, ScreenState::closed);
}

TEST_P(SdlWindowTest, WaitingEndsAtTheFirstEvent) {
  SDL_Event event = key_press(SDLK_DOWN);
  SDL_PushEvent(&event);
  std::deque<std::string> keys;
  // A wait that did not end at the key would time the test out.
  EXPECT_EQ(window_->wait_for_events(600'000, no_descriptor, keys), ScreenState::open);
  EXPECT_EQ(keys, (std::deque<std::string>{"\0P"s}));
}

TEST_P(SdlWindowTest, SetTitleRenamesTheWindow) {
  window_->set_title("egaview - TEST.ARC - 3/12");
  EXPECT_STREQ(SDL_GetWindowTitle(sdl_window_), "egaview - TEST.ARC - 3/12");
}

TEST_P(SdlWindowTest, AReadableInputDescriptorEndsTheWaitAndIsNotRead) {
  int pipe_ends[2];
  ASSERT_EQ(pipe(pipe_ends), 0);
  ASSERT_EQ(write(pipe_ends[1], "k", 1), 1);
  std::deque<std::string> keys;
  // A wait that did not end at the readable descriptor would time the test out.
  EXPECT_EQ(window_->wait_for_events(600'000, pipe_ends[0], keys), ScreenState::open);
  EXPECT_TRUE(keys.empty());
  char byte = 0;
  EXPECT_EQ(read(pipe_ends[0], &byte, 1), 1);
  EXPECT_EQ(byte, 'k');
  ::close(pipe_ends[0]);
  ::close(pipe_ends[1]);
}

TEST_P(SdlWindowTest, InputArrivingDuringTheWaitEndsIt) {
  int pipe_ends[2];
  ASSERT_EQ(pipe(pipe_ends), 0);
  std::deque<std::string> keys;
  for (int round = 0; round < 3; ++round) {
    std::thread typist([&] {
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
      EXPECT_EQ(write(pipe_ends[1], "k", 1), 1);
    });
    // A wait that did not end at the byte would time the test out.
    EXPECT_EQ(window_->wait_for_events(600'000, pipe_ends[0], keys), ScreenState::open);
    typist.join();
    char byte = 0;
    EXPECT_EQ(read(pipe_ends[0], &byte, 1), 1);
  }
  // With nothing to read, a short wait times out.
  EXPECT_EQ(window_->wait_for_events(30, pipe_ends[0], keys), ScreenState::open);
  EXPECT_TRUE(keys.empty());
  ::close(pipe_ends[0]);
  ::close(pipe_ends[1]);
}

INSTANTIATE_TEST_SUITE_P(BothWays, SdlWindowTest,
                         ::testing::Values(Drawing::own_surface, Drawing::sdl_renderer),
                         [](const ::testing::TestParamInfo<Drawing>& info) {
                           return info.param == Drawing::own_surface ? "OwnSurface" : "SdlRenderer";
                         });

// --- Opening and closing SDL ------------------------------------------------

TEST(SdlWindowOpen, EndsSdlWhenTheWindowGoes) {
  ScopedEnvironmentVariable video_driver("SDL_VIDEODRIVER", "dummy");
  std::unique_ptr<Screen> window = opened_sdl_window("egaview");
  ASSERT_NE(window, nullptr);
  EXPECT_NE(SDL_WasInit(SDL_INIT_VIDEO), 0u);
  window.reset();
  EXPECT_EQ(SDL_WasInit(SDL_INIT_EVERYTHING), 0u);
}

TEST(SdlWindowOpen, CloseEndsSdlAndMayBeRepeated) {
  ScopedEnvironmentVariable video_driver("SDL_VIDEODRIVER", "dummy");
  std::unique_ptr<Screen> window = opened_sdl_window("egaview");
  ASSERT_NE(window, nullptr);
  window->close();
  EXPECT_EQ(SDL_WasInit(SDL_INIT_EVERYTHING), 0u);
  window->close();
  EXPECT_EQ(SDL_WasInit(SDL_INIT_EVERYTHING), 0u);
  make_sdl_window()->close();  // never opened
  EXPECT_EQ(SDL_WasInit(SDL_INIT_EVERYTHING), 0u);
}

TEST(SdlWindowOpen, LeavesTheSignalHandlersAlone) {
  ScopedEnvironmentVariable video_driver("SDL_VIDEODRIVER", "dummy");
  struct sigaction previous_interrupt {};
  struct sigaction previous_terminate {};
  sigaction(SIGINT, nullptr, &previous_interrupt);
  sigaction(SIGTERM, nullptr, &previous_terminate);
  // SDL would install its own handlers where it finds the default ones.
  std::signal(SIGINT, SIG_DFL);
  std::signal(SIGTERM, SIG_DFL);
  {
    const std::unique_ptr<Screen> window = opened_sdl_window("egaview");
    ASSERT_NE(window, nullptr);
    struct sigaction interrupt {};
    struct sigaction terminate {};
    sigaction(SIGINT, nullptr, &interrupt);
    sigaction(SIGTERM, nullptr, &terminate);
    EXPECT_EQ(interrupt.sa_handler, SIG_DFL);
    EXPECT_EQ(terminate.sa_handler, SIG_DFL);
  }
  sigaction(SIGINT, &previous_interrupt, nullptr);
  sigaction(SIGTERM, &previous_terminate, nullptr);
}

TEST(SdlWindowOpen, WithoutADisplayOnlyAnExplicitlyNamedInvisibleDriverOpens) {
  struct Case {
    std::optional<std::string> video_driver;
    bool opens;
  };
  const Case cases[] = {
      {std::nullopt, false},    // SDL falls back to its offscreen driver by itself
      {"x11", false},           // SDL cannot start without an X server
      {"offscreen", true},      // asked for by name
      {"dummy", true},          // asked for by name
      {"x11,offscreen", true},  // asked for in a list of drivers to try
  };
  const ScopedEnvironmentVariable display("DISPLAY", std::nullopt);
  const ScopedEnvironmentVariable wayland_display("WAYLAND_DISPLAY", std::nullopt);
  // For an accelerated renderer or framebuffer the offscreen driver loads the
  // system's EGL libraries, which leak; software keeps the leak checker quiet.
  const ScopedEnvironmentVariable render_driver("SDL_RENDER_DRIVER", "software");
  const ScopedEnvironmentVariable framebuffer_acceleration("SDL_FRAMEBUFFER_ACCELERATION", "0");
  for (const Case& c : cases) {
    const ScopedEnvironmentVariable video_driver("SDL_VIDEODRIVER", c.video_driver);
    std::unique_ptr<Screen> window = opened_sdl_window("egaview");
    EXPECT_EQ(window != nullptr, c.opens) << "SDL_VIDEODRIVER=" << c.video_driver.value_or("(unset)");
    window.reset();
    EXPECT_EQ(SDL_WasInit(SDL_INIT_EVERYTHING), 0u)
        << "SDL_VIDEODRIVER=" << c.video_driver.value_or("(unset)");
  }
}

}  // namespace
}  // namespace egaview
