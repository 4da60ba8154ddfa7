// The X11 window against a real X server (Xvfb), read back and driven from
// a connection of the test's own as a window manager or the user would:
// the window's pixels, its properties, its keys, its size and its end.
// Skipped where Xvfb is not installed.
#include "platform/screens/x11/x11_screen.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "platform/screens/screen_area.h"
#include "platform/screens/x11/x11_resources.h"
#include "platform/screens/x11/xcb_xkb.h"
#include "platform/services/program_end.h"
#include "platform/services/program_icon.h"
#include "tests/unit/test_support.h"
#include "tests/unit/x_server.h"

namespace egaview {
namespace {

using namespace std::string_literals;
using testing::EnvironmentVariable;
using testing::XServer;

// Key codes of the X server's keyboard (Xvfb's evdev keymap, us layout).
constexpr xcb_keycode_t key_escape = 9;
constexpr xcb_keycode_t key_return = 36;
constexpr xcb_keycode_t key_a = 38;
constexpr xcb_keycode_t key_c = 54;
constexpr xcb_keycode_t key_home = 110;
constexpr xcb_keycode_t key_left = 113;
constexpr xcb_keycode_t key_right = 114;
constexpr xcb_keycode_t key_f12 = 96;
constexpr xcb_keycode_t key_left_shift = 50;
constexpr xcb_keycode_t key_num_lock = 77;
constexpr xcb_keycode_t key_kp_7 = 79;
constexpr xcb_keycode_t key_kp_8 = 80;
constexpr xcb_keycode_t key_kp_9 = 81;
constexpr xcb_keycode_t key_kp_4 = 83;
constexpr xcb_keycode_t key_kp_5 = 84;
constexpr xcb_keycode_t key_kp_6 = 85;
constexpr xcb_keycode_t key_kp_1 = 87;
constexpr xcb_keycode_t key_kp_2 = 88;

// The core protocol's modifier bits.
constexpr std::uint8_t control_mask = 4;
constexpr std::uint8_t mod1_mask = 8;  // Alt

// How long the server may take to show what the window sent; only a guard
// against a hang.
constexpr auto patience = std::chrono::seconds(20);

constexpr int screen_width = 1024;
constexpr int screen_height = 768;

// Stripes four pixels wide crossed by a colour change on every row, so that
// a row or a column out of place shows.
Framebuffer striped_frame() {
  Framebuffer frame;
  for (int y = 0; y < screen_height_px; ++y) {
    for (int x = 0; x < screen_width_px; ++x) {
      frame.pixels[static_cast<std::size_t>(y * screen_width_px + x)] =
          static_cast<std::uint8_t>((x / 4 + y) % 16);
    }
  }
  return frame;
}

// The frame as the window of that size must show it: the largest centred
// 4:3 area, black around it, output pixel (c, r) of the area showing screen
// pixel (c * 320 / area width, r * 200 / area height). Computed here on its
// own, not with the program's scaler.
std::vector<std::uint32_t> expected_window(const Framebuffer& frame, int width, int height) {
  int area_width = width;
  int area_height = width * 3 / 4;
  if (width * 3 >= height * 4) {
    area_width = height * 4 / 3;
    area_height = height;
  }
  const int left = (width - area_width) / 2;
  const int top = (height - area_height) / 2;
  std::vector<std::uint32_t> pixels(static_cast<std::size_t>(width * height), 0);
  for (int r = 0; r < area_height; ++r) {
    for (int c = 0; c < area_width; ++c) {
      const std::uint8_t code =
          frame.get_pixel(c * screen_width_px / area_width, r * screen_height_px / area_height);
      pixels[static_cast<std::size_t>((top + r) * width + left + c)] = ega_palette_rgb[code];
    }
  }
  return pixels;
}

// How the window reaches the server: through a local socket with shared
// memory, through one to a server without MIT-SHM, over TCP (as with
// ssh -X), where no memory can be shared (these two send PutImage), and
// through a local socket to a server that takes only the clients that send
// its cookie, as a desktop's does.
enum class Connection { local, no_shared_memory, tcp, authorized };

// An authority file of one MIT-MAGIC-COOKIE-1 for any server and display
// (FamilyWild, no address, no display number), in folder.
std::filesystem::path write_authority(const testing::TempDir& folder) {
  testing::Bytes entry = {0xFF, 0xFF, 0, 0, 0, 0, 0, 18};
  for (const char c : std::string_view("MIT-MAGIC-COOKIE-1")) entry.push_back(static_cast<std::uint8_t>(c));
  entry.insert(entry.end(), {0, 16});
  for (int i = 0; i < 16; ++i) entry.push_back(static_cast<std::uint8_t>(0x5A ^ (i * 37)));
  return folder.write_file("Xauthority", entry);
}

// The connection, and the depth of the server's screen: 24, or 16 (as VNC
// servers often run) or 30, whose pixels the window lays out by the
// visual's masks.
struct Server {
  Connection connection;
  int depth;
};

// How the server lays out the pixels of its screen: the test's own reading
// of them, in the server's byte order.
struct PixelLayout {
  int bits_per_pixel = 32;
  bool most_significant_first = false;
  std::uint32_t masks[3] = {0xFF0000, 0xFF00, 0xFF};  // red, green, blue

  explicit PixelLayout(xcb_connection_t* connection) {
    const xcb_setup_t* setup = xcb_get_setup(connection);
    const xcb_screen_t* screen = xcb_setup_roots_iterator(setup).data;
    most_significant_first = setup->image_byte_order == XCB_IMAGE_ORDER_MSB_FIRST;
    for (xcb_format_iterator_t it = xcb_setup_pixmap_formats_iterator(setup); it.rem > 0;
         xcb_format_next(&it)) {
      if (it.data->depth == screen->root_depth) bits_per_pixel = it.data->bits_per_pixel;
    }
    for (xcb_depth_iterator_t depths = xcb_screen_allowed_depths_iterator(screen); depths.rem > 0;
         xcb_depth_next(&depths)) {
      for (xcb_visualtype_iterator_t it = xcb_depth_visuals_iterator(depths.data); it.rem > 0;
           xcb_visualtype_next(&it)) {
        if (it.data->visual_id != screen->root_visual) continue;
        masks[0] = it.data->red_mask;
        masks[1] = it.data->green_mask;
        masks[2] = it.data->blue_mask;
      }
    }
  }

  // The colour 0xRRGGBB as the nearest value the masks hold.
  std::uint32_t value_of(std::uint32_t rgb) const {
    std::uint32_t value = 0;
    for (int c = 0; c < 3; ++c) {
      const std::uint32_t mask = masks[c];
      const int shift = std::countr_zero(mask);
      const double largest = static_cast<double>(mask >> shift);
      const double channel = static_cast<double>(rgb >> (16 - 8 * c) & 0xFF);
      value |= static_cast<std::uint32_t>(std::lround(channel * largest / 255.0)) << shift;
    }
    return value;
  }

  // The pixels of a GetImage reply width wide: each row padded to 32 bits.
  std::vector<std::uint32_t> values(const std::uint8_t* data, std::size_t size_bytes, int width) const {
    const int bytes_per_pixel = bits_per_pixel / 8;
    const std::size_t row_bytes = (static_cast<std::size_t>(width * bytes_per_pixel) + 3) / 4 * 4;
    const std::uint32_t all_masks = masks[0] | masks[1] | masks[2];
    std::vector<std::uint32_t> result;
    for (std::size_t row = 0; (row + 1) * row_bytes <= size_bytes; ++row) {
      for (int x = 0; x < width; ++x) {
        const std::uint8_t* pixel = data + row * row_bytes + static_cast<std::size_t>(x * bytes_per_pixel);
        std::uint32_t value = 0;
        for (int b = 0; b < bytes_per_pixel; ++b) {
          const int significance = most_significant_first ? bytes_per_pixel - 1 - b : b;
          value |= static_cast<std::uint32_t>(pixel[b]) << (8 * significance);
        }
        result.push_back(value & all_masks);
      }
    }
    return result;
  }
};

// A window on its own Xvfb, and the test's connection to the same server.
class X11ScreenTest : public ::testing::TestWithParam<Server> {
 protected:
  void SetUp() override {
    const std::string screen = std::to_string(screen_width) + "x" + std::to_string(screen_height) + "x" +
                               std::to_string(GetParam().depth);
    switch (GetParam().connection) {
      case Connection::local:
        server_ =
            std::make_unique<XServer>(std::initializer_list<const char*>{"-screen", "0", screen.c_str()});
        break;
      case Connection::no_shared_memory:
        server_ = std::make_unique<XServer>(
            std::initializer_list<const char*>{"-screen", "0", screen.c_str(), "-extension", "MIT-SHM"});
        break;
      case Connection::tcp:
        server_ = std::make_unique<XServer>(
            std::initializer_list<const char*>{"-screen", "0", screen.c_str(), "-listen", "tcp", "-ac"});
        break;
      case Connection::authorized: {
        authority_folder_ = std::make_unique<testing::TempDir>();
        const std::string authority = write_authority(*authority_folder_).string();
        authority_ = std::make_unique<EnvironmentVariable>("XAUTHORITY", authority);
        server_ = std::make_unique<XServer>(
            std::initializer_list<const char*>{"-screen", "0", screen.c_str(), "-auth", authority.c_str()});
        break;
      }
    }
    if (server_->display().empty()) GTEST_SKIP() << "Xvfb not found";
    display_ = std::make_unique<EnvironmentVariable>(
        "DISPLAY", (GetParam().connection == Connection::tcp ? "127.0.0.1" : "") + server_->display());
    connection_ = xcb_connect(server_->display().c_str(), nullptr);
    ASSERT_EQ(xcb_connection_has_error(connection_), 0);
    layout_ = std::make_unique<PixelLayout>(connection_);
    root_ = xcb_setup_roots_iterator(xcb_get_setup(connection_)).data->root;
    window_ = make_x11_screen();
    ASSERT_TRUE(window_->open(title_));
    const auto deadline = std::chrono::steady_clock::now() + patience;
    while (id_ == XCB_NONE && std::chrono::steady_clock::now() < deadline) {
      pump();
      id_ = testing::last_top_level_window(connection_);
    }
    ASSERT_NE(id_, static_cast<xcb_window_t>(XCB_NONE));
  }

  void TearDown() override {
    window_.reset();
    if (connection_ != nullptr) xcb_disconnect(connection_);
  }

  // Lets the window handle what the server sent it.
  void pump() { state_ = window_->wait_for_events(10, no_descriptor, keys_); }

  struct Geometry {
    int x, y, width, height;
  };
  Geometry geometry() {
    xcb_get_geometry_reply_t* reply =
        xcb_get_geometry_reply(connection_, xcb_get_geometry(connection_, id_), nullptr);
    Geometry result{reply->x, reply->y, reply->width, reply->height};
    std::free(reply);
    return result;
  }

  std::vector<std::uint32_t> pixels(int width, int height) {
    xcb_get_image_reply_t* reply = xcb_get_image_reply(
        connection_,
        xcb_get_image(connection_, XCB_IMAGE_FORMAT_Z_PIXMAP, id_, 0, 0, static_cast<std::uint16_t>(width),
                      static_cast<std::uint16_t>(height), ~0u),
        nullptr);
    std::vector<std::uint32_t> result;
    if (reply != nullptr) {
      result = layout_->values(xcb_get_image_data(reply),
                               static_cast<std::size_t>(xcb_get_image_data_length(reply)), width);
    }
    std::free(reply);
    return result;
  }

  // Colours 0xRRGGBB as the server's pixel values.
  std::vector<std::uint32_t> as_server(std::vector<std::uint32_t> colours) const {
    for (std::uint32_t& colour : colours) colour = layout_->value_of(colour);
    return colours;
  }

  // Handles the window's events until the server shows expected, or the
  // patience runs out: what the first difference is then.
  std::string wait_for_pixels(const std::vector<std::uint32_t>& expected_colours, int width, int height) {
    const std::vector<std::uint32_t> expected = as_server(expected_colours);
    const auto deadline = std::chrono::steady_clock::now() + patience;
    std::vector<std::uint32_t> actual;
    while (std::chrono::steady_clock::now() < deadline) {
      pump();
      const Geometry now = geometry();
      if (now.width == width && now.height == height) {
        actual = pixels(width, height);
        if (actual == expected) return "as expected";
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    if (actual.size() != expected.size())
      return "the window is not " + std::to_string(width) + " x " + std::to_string(height);
    for (std::size_t i = 0; i < expected.size(); ++i) {
      if (actual[i] != expected[i]) {
        return "pixel (" + std::to_string(i % static_cast<std::size_t>(width)) + ", " +
               std::to_string(i / static_cast<std::size_t>(width)) + ") differs";
      }
    }
    return "as expected";
  }

  // What the screen shows, where the window is on it.
  std::vector<std::uint32_t> screen_pixels() {
    const xcb_window_t window = id_;
    id_ = root_;
    std::vector<std::uint32_t> result = pixels(screen_width, screen_height);
    id_ = window;
    return result;
  }

  void resize(int width, int height, int x = 0, int y = 0) {
    const std::uint32_t values[] = {static_cast<std::uint32_t>(x), static_cast<std::uint32_t>(y),
                                    static_cast<std::uint32_t>(width), static_cast<std::uint32_t>(height)};
    xcb_configure_window(
        connection_, id_,
        XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y | XCB_CONFIG_WINDOW_WIDTH | XCB_CONFIG_WINDOW_HEIGHT,
        values);
    xcb_flush(connection_);
  }

  // Locks the core modifiers given (and no others) on the server's keyboard,
  // as a held modifier would change its state.
  void lock_modifiers(std::uint8_t modifiers) {
    xcb_prefetch_extension_data(connection_, &xcb_xkb_id);
    std::free(xcb_xkb_use_extension_reply(connection_, xcb_xkb_use_extension(connection_, 1, 0), nullptr));
    xcb_xkb_latch_lock_state(connection_, XCB_XKB_ID_USE_CORE_KBD, 0xFF, modifiers, 0, 0, 0, 0, 0);
    xcb_flush(connection_);
  }

  void press(xcb_keycode_t keycode) {
    testing::send_key(connection_, id_, keycode);
    testing::send_key(connection_, id_, keycode, XCB_KEY_RELEASE);
  }

  // The keys the window gives until it has given count of them.
  std::deque<std::string> keys_after_pumping(std::size_t count) {
    const auto deadline = std::chrono::steady_clock::now() + patience;
    while (keys_.size() < count && state_ == ScreenState::open &&
           std::chrono::steady_clock::now() < deadline) {
      pump();
    }
    std::deque<std::string> keys;
    keys.swap(keys_);
    return keys;
  }

  std::string property_text(const char* name, xcb_atom_t type) {
    xcb_intern_atom_reply_t* atom = xcb_intern_atom_reply(
        connection_, xcb_intern_atom(connection_, 0, static_cast<std::uint16_t>(std::strlen(name)), name),
        nullptr);
    xcb_get_property_reply_t* reply = xcb_get_property_reply(
        connection_, xcb_get_property(connection_, 0, id_, atom->atom, type, 0, 1 << 20), nullptr);
    std::string text(static_cast<const char*>(xcb_get_property_value(reply)),
                     static_cast<std::size_t>(xcb_get_property_value_length(reply)));
    std::free(reply);
    std::free(atom);
    return text;
  }

  xcb_atom_t atom(const char* name) {
    xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(
        connection_, xcb_intern_atom(connection_, 0, static_cast<std::uint16_t>(std::strlen(name)), name),
        nullptr);
    const xcb_atom_t result = reply->atom;
    std::free(reply);
    return result;
  }

  static constexpr const char* title_ = "egaview - TEST.ARC";
  std::unique_ptr<testing::TempDir> authority_folder_;
  std::unique_ptr<EnvironmentVariable> authority_;
  std::unique_ptr<XServer> server_;
  std::unique_ptr<PixelLayout> layout_;
  std::unique_ptr<EnvironmentVariable> display_;
  xcb_connection_t* connection_ = nullptr;
  xcb_window_t root_ = XCB_NONE;
  std::unique_ptr<Screen> window_;
  xcb_window_t id_ = XCB_NONE;
  std::deque<std::string> keys_;
  ScreenState state_ = ScreenState::open;
};

TEST_P(X11ScreenTest, OpensA640By480WindowInTheMiddleShowingBlack) {
  EXPECT_EQ(wait_for_pixels(std::vector<std::uint32_t>(640 * 480, 0), 640, 480), "as expected");
  const Geometry at = geometry();
  EXPECT_EQ(at.x, (screen_width - 640) / 2);
  EXPECT_EQ(at.y, (screen_height - 480) / 2);
}

TEST_P(X11ScreenTest, PresentShowsTheFrameStretchedTo4To3) {
  const Framebuffer stripes = striped_frame();
  // The caller may change its frame after the present.
  Framebuffer frame = stripes;
  window_->present(frame);
  frame.pixels.fill(0);
  EXPECT_EQ(wait_for_pixels(expected_window(stripes, 640, 480), 640, 480), "as expected");
}

TEST_P(X11ScreenTest, AResizedWindowShowsTheLastFrameIn4To3WithBlackBars) {
  const Framebuffer stripes = striped_frame();
  window_->present(stripes);
  for (const auto& [width, height] : {std::pair{800, 480}, {641, 700}, {333, 251}, {1, 1}, {1024, 768}}) {
    resize(width, height);
    EXPECT_EQ(wait_for_pixels(expected_window(stripes, width, height), width, height), "as expected")
        << width << " x " << height;
  }
  // A new frame in the resized window.
  Framebuffer solid;
  solid.pixels.fill(9);
  window_->present(solid);
  EXPECT_EQ(wait_for_pixels(expected_window(solid, 1024, 768), 1024, 768), "as expected");
}

// However large the window claims to be, the picture is drawn at most at
// the screen's size, in the window's middle (as far as drawing's 16-bit
// coordinates reach: in a window 65,535 pixels a side, it ends at 32,768):
// moved so that its middle covers the screen, the window shows the picture
// as a window of the screen's size would.
TEST_P(X11ScreenTest, AWindowLargerThanTheScreenShowsThePictureAtTheScreensSizeInItsMiddle) {
  const Framebuffer stripes = striped_frame();
  window_->present(stripes);
  const std::vector<std::uint32_t> expected =
      as_server(expected_window(stripes, screen_width, screen_height));
  for (const auto& [width, height] : {std::pair{32767, 32767},
                                      {65535, 65535},
                                      {65535, screen_height},
                                      {screen_width, 32767},
                                      {2000, 1000}}) {
    SCOPED_TRACE(std::to_string(width) + " x " + std::to_string(height));
    resize(width, height, -std::min((width - screen_width) / 2, 32768 - screen_width),
           -std::min((height - screen_height) / 2, 32768 - screen_height));
    const auto deadline = std::chrono::steady_clock::now() + patience;
    std::vector<std::uint32_t> shown;
    while (shown != expected && std::chrono::steady_clock::now() < deadline) {
      pump();
      shown = screen_pixels();
    }
    EXPECT_TRUE(shown == expected);
  }
  // Back within the screen, the window is drawn whole again.
  resize(800, 600);
  EXPECT_EQ(wait_for_pixels(expected_window(stripes, 800, 600), 800, 600), "as expected");
}

TEST_P(X11ScreenTest, AnExposedWindowIsDrawnAgainByItself) {
  const Framebuffer stripes = striped_frame();
  window_->present(stripes);
  ASSERT_EQ(wait_for_pixels(expected_window(stripes, 640, 480), 640, 480), "as expected");
  // Unmapped and mapped again, the window has lost its pixels.
  xcb_unmap_window(connection_, id_);
  xcb_map_window(connection_, id_);
  xcb_flush(connection_);
  EXPECT_EQ(wait_for_pixels(expected_window(stripes, 640, 480), 640, 480), "as expected");
}

TEST_P(X11ScreenTest, KeyPressesGiveTheirKeyTexts) {
  press(key_right);
  press(key_left);
  press(key_home);
  press(key_f12);
  press(key_a);
  testing::send_key(connection_, id_, key_left_shift);
  press(key_escape);
  EXPECT_EQ(keys_after_pumping(6), (std::deque<std::string>{"\0M"s, "\0K"s, "\0G"s, "\0\x86"s, "a", "\x1b"}));
  lock_modifiers(control_mask);
  press(key_c);
  EXPECT_EQ(keys_after_pumping(1), (std::deque<std::string>{"\x03"}));
  EXPECT_EQ(state_, ScreenState::open);
}

// Typed on the server's keyboard (XTEST) by key code, as the keyboard's
// own keys: the keypad's arrows, Home and End with NumLock off, and with
// Shift while NumLock is on; with NumLock on alone its digits. The keypad's
// 9 and 5 give nothing: the Esc after them is the next key.
TEST_P(X11ScreenTest, TheKeypadsArrowsHomeAndEndTypedWithNumLockOffOrShiftAreThoseKeys) {
  xcb_set_input_focus(connection_, XCB_INPUT_FOCUS_POINTER_ROOT, id_, XCB_CURRENT_TIME);
  const auto type = [this](xcb_keycode_t keycode) {
    ASSERT_TRUE(testing::type_key(connection_, keycode));
    ASSERT_TRUE(testing::type_key(connection_, keycode, XCB_KEY_RELEASE));
  };
  const auto type_with_shift = [this, &type](xcb_keycode_t keycode) {
    ASSERT_TRUE(testing::type_key(connection_, key_left_shift));
    type(keycode);
    ASSERT_TRUE(testing::type_key(connection_, key_left_shift, XCB_KEY_RELEASE));
  };
  const std::deque<std::string> navigation = {"\0H"s, "\0P"s, "\0K"s, "\0M"s, "\0G"s, "\0O"s, "\x1b"};
  for (const xcb_keycode_t keycode :
       {key_kp_8, key_kp_2, key_kp_4, key_kp_6, key_kp_7, key_kp_1, key_kp_9, key_kp_5, key_escape}) {
    type(keycode);
  }
  EXPECT_EQ(keys_after_pumping(navigation.size()), navigation) << "NumLock off";
  type(key_num_lock);
  for (const xcb_keycode_t keycode : {key_kp_4, key_kp_6, key_kp_7}) type(keycode);
  EXPECT_EQ(keys_after_pumping(3), (std::deque<std::string>{"4", "6", "7"})) << "NumLock on";
  for (const xcb_keycode_t keycode :
       {key_kp_8, key_kp_2, key_kp_4, key_kp_6, key_kp_7, key_kp_1, key_kp_9, key_kp_5}) {
    type_with_shift(keycode);
  }
  type(key_escape);
  EXPECT_EQ(keys_after_pumping(navigation.size()), navigation) << "Shift with NumLock on";
}

TEST_P(X11ScreenTest, AltEnterTogglesFullscreenOnceAPressAndGivesNoKey) {
  lock_modifiers(mod1_mask);
  const Framebuffer stripes = striped_frame();
  window_->present(stripes);
  // Held: the repeats without a release between do not flip it back.
  testing::send_key(connection_, id_, key_return);
  testing::send_key(connection_, id_, key_return);
  testing::send_key(connection_, id_, key_return, XCB_KEY_RELEASE);
  EXPECT_EQ(
      wait_for_pixels(expected_window(stripes, screen_width, screen_height), screen_width, screen_height),
      "as expected");
  EXPECT_EQ(geometry().x, 0);
  press(key_return);
  EXPECT_EQ(wait_for_pixels(expected_window(stripes, 640, 480), 640, 480), "as expected");
  EXPECT_EQ(geometry().x, (screen_width - 640) / 2);
  EXPECT_TRUE(keys_.empty());
}

// Without a window manager: each Alt+Enter flips the state last asked for,
// however many come before the server has answered the ones before, and the
// way back is the size the user gave last, never one the window asked for
// itself. The second and third presses come together, after the first's
// answer and before the second's.
TEST_P(X11ScreenTest, QuickAltEntersEndInTheStateLastAskedForAndComeBackToTheUsersSize) {
  lock_modifiers(mod1_mask);
  resize(800, 600, 10, 20);
  const auto settle = [this](int width, int height) {
    const auto deadline = std::chrono::steady_clock::now() + patience;
    Geometry now{};
    while (std::chrono::steady_clock::now() < deadline) {
      pump();
      now = geometry();
      if (now.width == width && now.height == height) break;
    }
    return now;
  };
  ASSERT_EQ(settle(800, 600).width, 800);
  for (const int presses : {1, 2, 3, 4}) {
    SCOPED_TRACE(std::to_string(presses) + " presses");
    press(key_return);
    if (presses > 1) settle(screen_width, screen_height);
    for (int i = 1; i < presses; ++i) {
      if (i == 3) settle(screen_width, screen_height);
      press(key_return);
    }
    const bool fullscreen = presses % 2 == 1;
    const Geometry at = settle(fullscreen ? screen_width : 800, fullscreen ? screen_height : 600);
    // Any answer still on its way would undo it.
    for (int i = 0; i < 10; ++i) pump();
    const Geometry final_at = geometry();
    EXPECT_EQ(final_at.width, at.width);
    if (fullscreen) {
      EXPECT_EQ(final_at.width, screen_width);
      EXPECT_EQ(final_at.height, screen_height);
      press(key_return);  // back for the next round
      settle(800, 600);
    }
    const Geometry back = geometry();
    EXPECT_EQ(back.x, 10);
    EXPECT_EQ(back.y, 20);
    EXPECT_EQ(back.width, 800);
    EXPECT_EQ(back.height, 600);
  }
}

TEST_P(X11ScreenTest, AKeyHeldWhenTheWindowLostTheKeyboardPressesAnewAfterIt) {
  lock_modifiers(mod1_mask);
  const Framebuffer stripes = striped_frame();
  window_->present(stripes);
  testing::send_key(connection_, id_, key_return);
  ASSERT_EQ(
      wait_for_pixels(expected_window(stripes, screen_width, screen_height), screen_width, screen_height),
      "as expected");
  // Return is let go in another window; the next press is no repeat.
  xcb_focus_out_event_t focus_out{};
  focus_out.response_type = XCB_FOCUS_OUT;
  focus_out.event = id_;
  focus_out.mode = XCB_NOTIFY_MODE_NORMAL;
  focus_out.detail = XCB_NOTIFY_DETAIL_NONLINEAR;
  xcb_send_event(connection_, 0, id_, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&focus_out));
  testing::send_key(connection_, id_, key_return);
  EXPECT_EQ(wait_for_pixels(expected_window(stripes, 640, 480), 640, 480), "as expected");
}

TEST_P(X11ScreenTest, AChangedKeymapIsTakenAsItComes) {
  press(key_a);
  EXPECT_EQ(keys_after_pumping(1), (std::deque<std::string>{"a"}));
  // The key of a now types b, as xdotool remaps a spare key.
  xcb_get_keyboard_mapping_reply_t* mapping =
      xcb_get_keyboard_mapping_reply(connection_, xcb_get_keyboard_mapping(connection_, key_a, 1), nullptr);
  std::vector<xcb_keysym_t> keysyms(mapping->keysyms_per_keycode, 'b');
  std::free(mapping);
  xcb_change_keyboard_mapping(connection_, 1, key_a, static_cast<std::uint8_t>(keysyms.size()),
                              keysyms.data());
  xcb_flush(connection_);
  const auto deadline = std::chrono::steady_clock::now() + patience;
  std::deque<std::string> keys;
  while (keys != std::deque<std::string>{"b"} && std::chrono::steady_clock::now() < deadline) {
    press(key_a);
    keys = keys_after_pumping(1);
  }
  EXPECT_EQ(keys, (std::deque<std::string>{"b"}));
}

TEST_P(X11ScreenTest, TheWindowManagersCloseEndsTheWindowKeepingEarlierKeys) {
  press(key_left);
  ASSERT_EQ(keys_after_pumping(1), (std::deque<std::string>{"\0K"s}));
  press(key_right);
  xcb_client_message_event_t close{};
  close.response_type = XCB_CLIENT_MESSAGE;
  close.format = 32;
  close.window = id_;
  close.type = atom("WM_PROTOCOLS");
  close.data.data32[0] = atom("WM_DELETE_WINDOW");
  xcb_send_event(connection_, 0, id_, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&close));
  xcb_flush(connection_);
  const auto deadline = std::chrono::steady_clock::now() + patience;
  while (state_ == ScreenState::open && std::chrono::steady_clock::now() < deadline) pump();
  EXPECT_EQ(state_, ScreenState::closed);
  EXPECT_EQ(keys_, (std::deque<std::string>{"\0M"s}));
  // Once closed it stays closed.
  pump();
  EXPECT_EQ(state_, ScreenState::closed);
}

TEST_P(X11ScreenTest, AWindowManagersPingIsAnsweredOnTheRootWindow) {
  // As a window manager would, the test listens on the root window.
  const std::uint32_t listen = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
  xcb_change_window_attributes(connection_, root_, XCB_CW_EVENT_MASK, &listen);
  xcb_client_message_event_t ping{};
  ping.response_type = XCB_CLIENT_MESSAGE;
  ping.format = 32;
  ping.window = id_;
  ping.type = atom("WM_PROTOCOLS");
  ping.data.data32[0] = atom("_NET_WM_PING");
  ping.data.data32[1] = 1234;  // the time stamp, given back
  ping.data.data32[2] = id_;
  xcb_send_event(connection_, 0, id_, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&ping));
  xcb_flush(connection_);
  const auto deadline = std::chrono::steady_clock::now() + patience;
  bool answered = false;
  while (!answered && std::chrono::steady_clock::now() < deadline) {
    pump();
    while (xcb_generic_event_t* event = xcb_poll_for_event(connection_)) {
      const auto& pong = *reinterpret_cast<const xcb_client_message_event_t*>(event);
      answered = answered || ((event->response_type & 0x7F) == XCB_CLIENT_MESSAGE && pong.window == root_ &&
                              pong.data.data32[0] == ping.data.data32[0] && pong.data.data32[1] == 1234 &&
                              pong.data.data32[2] == id_);
      std::free(event);
    }
  }
  EXPECT_TRUE(answered);
}

TEST_P(X11ScreenTest, ItsNameClassIconAndProtocolsAreForTheDesktop) {
  window_->set_title("egaview - TEST.ARC - 3/12 - 320\u00d7200");
  pump();
  EXPECT_EQ(property_text("_NET_WM_NAME", atom("UTF8_STRING")), "egaview - TEST.ARC - 3/12 - 320\u00d7200");
  EXPECT_EQ(property_text("WM_NAME", XCB_ATOM_STRING),
            "egaview - TEST.ARC - 3/12 - 320\xd7"
            "200");
  EXPECT_EQ(property_text("WM_CLASS", XCB_ATOM_STRING), "egaview\0egaview\0"s);
  // A name in Latin-1 is no UTF-8: its byte shows as U+FFFD, and as '?'.
  window_->set_title("egaview - GR\xD6SSE.ARC");
  pump();
  EXPECT_EQ(property_text("_NET_WM_NAME", atom("UTF8_STRING")), "egaview - GR\uFFFDSSE.ARC");
  EXPECT_EQ(property_text("WM_NAME", XCB_ATOM_STRING), "egaview - GR?SSE.ARC");
  const std::string icon = property_text("_NET_WM_ICON", XCB_ATOM_CARDINAL);
  ASSERT_EQ(icon.size(), (2 + 48 * 48) * 4);
  std::vector<std::uint32_t> values(icon.size() / 4);
  std::memcpy(values.data(), icon.data(), icon.size());
  EXPECT_EQ(values[0], 48u);
  EXPECT_EQ(values[1], 48u);
  for (int y = 0; y < 48; ++y) {
    for (int x = 0; x < 48; ++x) {
      ASSERT_EQ(values[static_cast<std::size_t>(2 + y * 48 + x)],
                0xFF000000u | ega_palette_rgb[icon_cell_colour(x / 3, y / 3)])
          << x << ", " << y;
    }
  }
  const std::string protocols = property_text("WM_PROTOCOLS", XCB_ATOM_ATOM);
  std::vector<xcb_atom_t> atoms(protocols.size() / 4);
  std::memcpy(atoms.data(), protocols.data(), protocols.size());
  EXPECT_EQ(atoms, (std::vector<xcb_atom_t>{atom("WM_DELETE_WINDOW"), atom("_NET_WM_PING")}));
}

TEST_P(X11ScreenTest, AReadableInputDescriptorEndsTheWaitAndIsNotRead) {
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

TEST_P(X11ScreenTest, InputArrivingDuringTheWaitEndsItAndAShortWaitTimesOut) {
  int pipe_ends[2];
  ASSERT_EQ(pipe(pipe_ends), 0);
  std::deque<std::string> keys;
  for (int round = 0; round < 3; ++round) {
    std::thread typist([&] {
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
      EXPECT_EQ(write(pipe_ends[1], "k", 1), 1);
    });
    // A wait that did not end at the byte would time the test out.
    while (true) {
      EXPECT_EQ(window_->wait_for_events(600'000, pipe_ends[0], keys), ScreenState::open);
      pollfd readable{pipe_ends[0], POLLIN, 0};
      if (poll(&readable, 1, 0) == 1) break;
    }
    typist.join();
    char byte = 0;
    EXPECT_EQ(read(pipe_ends[0], &byte, 1), 1);
  }
  EXPECT_EQ(window_->wait_for_events(30, pipe_ends[0], keys), ScreenState::open);
  EXPECT_TRUE(keys.empty());
  ::close(pipe_ends[0]);
  ::close(pipe_ends[1]);
}

TEST_P(X11ScreenTest, AKeyEndsAWaitWithoutLimit) {
  pump();
  press(key_right);
  std::deque<std::string> keys;
  while (keys.empty())
    EXPECT_EQ(window_->wait_for_events(no_time_limit_ms, no_descriptor, keys), ScreenState::open);
  EXPECT_EQ(keys, (std::deque<std::string>{"\0M"s}));
}

TEST_P(X11ScreenTest, CloseTakesTheWindowAwayAndMayBeRepeated) {
  window_->close();
  window_->close();
  const auto deadline = std::chrono::steady_clock::now() + patience;
  while (testing::last_top_level_window(connection_) != XCB_NONE &&
         std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_EQ(testing::last_top_level_window(connection_), static_cast<xcb_window_t>(XCB_NONE));
}

// Another client destroys the window (XDestroyWindow), or has the server
// end the window's connection (XKillClient, as xkill and xdotool windowkill
// do): the window is closed, as by its close button, with a line that says
// which; the server is not lost.
TEST_P(X11ScreenTest, AWindowDestroyedOrKilledByAnotherClientIsClosedWithALine) {
  for (const bool killed : {false, true}) {
    SCOPED_TRACE(killed ? "killed" : "destroyed");
    if (killed) {
      // A window of its own for the second round.
      window_ = make_x11_screen();
      ASSERT_TRUE(window_->open(title_));
      state_ = ScreenState::open;
      id_ = XCB_NONE;
      const auto deadline = std::chrono::steady_clock::now() + patience;
      while (id_ == XCB_NONE && std::chrono::steady_clock::now() < deadline) {
        pump();
        id_ = testing::last_top_level_window(connection_);
      }
    }
    // A write to the killed connection (the keymap, read once the window
    // has shown its frame and waits) raises SIGPIPE, which the program
    // ignores (TerminalSession).
    const sighandler_t previous_pipe_action = signal(SIGPIPE, SIG_IGN);
    ::testing::internal::CaptureStderr();
    if (killed) {
      xcb_kill_client(connection_, id_);
    } else {
      xcb_destroy_window(connection_, id_);
    }
    xcb_flush(connection_);
    const auto deadline = std::chrono::steady_clock::now() + patience;
    while (state_ == ScreenState::open && std::chrono::steady_clock::now() < deadline) pump();
    // Once gone, the window takes frames and titles and sends nothing.
    window_->present(striped_frame());
    window_->set_title("egaview - TEST.ARC - 2/2");
    pump();
    EXPECT_EQ(state_, ScreenState::closed);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(),
              killed
                  ? "egaview: the X server ended the window's connection, as xkill does; the server runs on\n"
                  : "egaview: the window was destroyed by another X client\n");
    window_->close();
    signal(SIGPIPE, previous_pipe_action);
  }
}

// The server's errors for the window's requests are no end: each kind
// (error code and request) is told once on standard error. Another client
// frees the window's graphics context (among the first resources of the
// window's client, after the window itself), and every frame sent with it
// gives BadGC.
TEST_P(X11ScreenTest, EachKindOfXErrorIsToldOnceAndTheWindowCarriesOn) {
  const Framebuffer stripes = striped_frame();
  window_->present(stripes);
  ASSERT_EQ(wait_for_pixels(expected_window(stripes, 640, 480), 640, 480), "as expected");
  for (xcb_window_t id = id_ + 1; id < id_ + 16; ++id) xcb_free_gc(connection_, id);
  std::free(xcb_get_input_focus_reply(connection_, xcb_get_input_focus(connection_), nullptr));
  ::testing::internal::CaptureStderr();
  for (int round = 0; round < 3; ++round) {
    window_->present(round % 2 == 0 ? Framebuffer{} : stripes);
    for (int i = 0; i < 10; ++i) pump();
  }
  const std::string said = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(state_, ScreenState::open);
  const std::string request =
      GetParam().connection == Connection::local || GetParam().connection == Connection::authorized
          ? "130 (MIT-SHM), minor 3"
          : "72, minor 0";
  EXPECT_EQ(said.substr(0, said.find("resource")),
            "egaview: the X server reported BadGC (error 13) for request " + request + ", ");
  EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
  EXPECT_TRUE(said.ends_with("; the window carries on\n")) << said;
}

TEST_P(X11ScreenTest, TheXServerGoingAwayEndsTheProgramWithALineAndStatus1) {
  EXPECT_EXIT(
      {
        signal(SIGPIPE, SIG_IGN);
        server_->stop();
        std::deque<std::string> keys;
        try {
          for (;;) window_->wait_for_events(100, no_descriptor, keys);
        } catch (const ProgramEnd& end) {
          std::_Exit(end.exit_status);  // the status the entry point returns
        }
      },
      ::testing::ExitedWithCode(1), "egaview: the connection to the X server was lost");
}

// The server ends the window's connection and then hangs: a new connection
// gets no answer. The window waits for one a while, then ends the program
// as for a server that went away.
TEST_P(X11ScreenTest, AServerThatHangsAfterEndingTheConnectionIsLostAfterABoundedWait) {
  xcb_kill_client(connection_, id_);
  // Answered once the server has ended the window's connection.
  std::free(xcb_get_input_focus_reply(connection_, xcb_get_input_focus(connection_), nullptr));
  server_->suspend();
  EXPECT_EXIT(
      {
        signal(SIGPIPE, SIG_IGN);
        alarm(60);  // a wait without end fails instead of hanging
        std::deque<std::string> keys;
        try {
          for (;;) window_->wait_for_events(100, no_descriptor, keys);
        } catch (const ProgramEnd& end) {
          std::_Exit(end.exit_status);
        }
      },
      ::testing::ExitedWithCode(1), "egaview: the connection to the X server was lost");
  server_->resume();
}

std::string server_name(const ::testing::TestParamInfo<Server>& info) {
  std::string name;
  switch (info.param.connection) {
    case Connection::local: name = "Local"; break;
    case Connection::no_shared_memory: name = "NoSharedMemory"; break;
    case Connection::tcp: name = "Tcp"; break;
    case Connection::authorized: name = "Authorized"; break;
  }
  return name + "Depth" + std::to_string(info.param.depth);
}

INSTANTIATE_TEST_SUITE_P(EveryConnection, X11ScreenTest,
                         ::testing::Values(Server{Connection::local, 24},
                                           Server{Connection::no_shared_memory, 24},
                                           Server{Connection::tcp, 24}, Server{Connection::authorized, 24}),
                         server_name);
// Shared memory and PutImage at the other depths.
INSTANTIATE_TEST_SUITE_P(OtherDepths, X11ScreenTest,
                         ::testing::Values(Server{Connection::local, 16},
                                           Server{Connection::no_shared_memory, 16},
                                           Server{Connection::local, 30},
                                           Server{Connection::no_shared_memory, 30}),
                         server_name);

// --- Opening ---------------------------------------------------------------

TEST(X11ScreenOpen, WithoutAnXServerItDoesNotOpenAndMayStillBeClosed) {
  {
    const EnvironmentVariable display("DISPLAY", ":987");
    std::unique_ptr<Screen> window = make_x11_screen();
    EXPECT_FALSE(window->open("egaview"));
    window->close();
  }
  unsetenv("DISPLAY");
  EXPECT_FALSE(make_x11_screen()->open("egaview"));
  make_x11_screen()->close();  // never opened
}

// A server of 8 bits a pixel offers no visual the window can draw on (its
// TrueColor visual has 8 bits): no window, and a line that says why.
TEST(X11ScreenOpen, WithoutATrueColorVisualOfDepth16_24Or30ItDoesNotOpenAndSaysWhy) {
  const XServer server({"-screen", "0", "640x480x8"});
  if (server.display().empty()) GTEST_SKIP() << "Xvfb not found";
  const EnvironmentVariable display("DISPLAY", server.display());
  std::unique_ptr<Screen> window = make_x11_screen();
  ::testing::internal::CaptureStderr();
  EXPECT_FALSE(window->open("egaview"));
  EXPECT_EQ(::testing::internal::GetCapturedStderr(),
            "egaview: the X server offers no TrueColor visual of depth 16, 24 or 30\n");
  window->close();
}

TEST(X11ScreenOpen, OnAHiDpiDesktopTheWindowOpensAtItsScaleAsFarAsTheScreenHoldsIt) {
  const XServer server({"-screen", "0", "2048x1536x24"});
  if (server.display().empty()) GTEST_SKIP() << "Xvfb not found";
  const EnvironmentVariable display("DISPLAY", server.display());
  xcb_connection_t* connection = xcb_connect(server.display().c_str(), nullptr);
  const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
  struct Case {
    std::string resources;
    int width;
    int height;
  };
  const Case cases[] = {
      {"", 640, 480},
      {"Xcursor.size:\t48\nXft.dpi:\t192\n", 1280, 960},
      {"Xft.dpi:\t384\n", 1920, 1440},  // 2560 x 1920 would not fit
  };
  for (const Case& c : cases) {
    xcb_change_property(connection, XCB_PROP_MODE_REPLACE, root, XCB_ATOM_RESOURCE_MANAGER, XCB_ATOM_STRING,
                        8, static_cast<std::uint32_t>(c.resources.size()), c.resources.data());
    std::free(xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), nullptr));
    std::unique_ptr<Screen> window = make_x11_screen();
    ASSERT_TRUE(window->open("egaview"));
    xcb_window_t id = XCB_NONE;
    std::deque<std::string> keys;
    const auto deadline = std::chrono::steady_clock::now() + patience;
    while (id == XCB_NONE && std::chrono::steady_clock::now() < deadline) {
      window->wait_for_events(10, no_descriptor, keys);
      id = testing::last_top_level_window(connection);
    }
    xcb_get_geometry_reply_t* geometry =
        xcb_get_geometry_reply(connection, xcb_get_geometry(connection, id), nullptr);
    ASSERT_NE(geometry, nullptr) << c.resources;
    EXPECT_EQ(geometry->width, c.width) << c.resources;
    EXPECT_EQ(geometry->height, c.height) << c.resources;
    std::free(geometry);
    window.reset();
    // The next window is the only one on the screen.
    while (testing::last_top_level_window(connection) != XCB_NONE &&
           std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  }
  xcb_disconnect(connection);
}

// Typed through XTEST as soon as the window is mapped, before the window has
// handled anything or read its keymap: the keys come through, each with the
// modifiers held when it was typed (Shift held since before the window
// opened, let go before the keymap is read), and the later ones with the
// modifiers the server's events report.
TEST(X11ScreenOpen, KeysTypedAtOnceAfterTheMapComeThroughWithTheirModifiers) {
  const XServer server({"-screen", "0", "1024x768x24"});
  if (server.display().empty()) GTEST_SKIP() << "Xvfb not found";
  const EnvironmentVariable display("DISPLAY", server.display());
  xcb_connection_t* connection = xcb_connect(server.display().c_str(), nullptr);
  ASSERT_TRUE(testing::type_key(connection, key_left_shift));
  std::free(xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), nullptr));
  std::unique_ptr<Screen> window = make_x11_screen();
  ASSERT_TRUE(window->open("egaview"));
  const auto deadline = std::chrono::steady_clock::now() + patience;
  xcb_window_t id = XCB_NONE;
  while (id == XCB_NONE && std::chrono::steady_clock::now() < deadline) {
    id = testing::last_top_level_window(connection);
  }
  ASSERT_NE(id, static_cast<xcb_window_t>(XCB_NONE));
  xcb_set_input_focus(connection, XCB_INPUT_FOCUS_POINTER_ROOT, id, XCB_CURRENT_TIME);
  for (const auto& [keycode, type] :
       std::initializer_list<std::pair<xcb_keycode_t, std::uint8_t>>{{key_a, XCB_KEY_PRESS},
                                                                     {key_a, XCB_KEY_RELEASE},
                                                                     {key_left_shift, XCB_KEY_RELEASE},
                                                                     {key_right, XCB_KEY_PRESS},
                                                                     {key_right, XCB_KEY_RELEASE},
                                                                     {key_a, XCB_KEY_PRESS},
                                                                     {key_a, XCB_KEY_RELEASE},
                                                                     {key_left_shift, XCB_KEY_PRESS},
                                                                     {key_a, XCB_KEY_PRESS},
                                                                     {key_a, XCB_KEY_RELEASE},
                                                                     {key_left_shift, XCB_KEY_RELEASE}}) {
    ASSERT_TRUE(testing::type_key(connection, keycode, type));
  }
  std::free(xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), nullptr));
  std::deque<std::string> keys;
  while (keys.size() < 4 && std::chrono::steady_clock::now() < deadline) {
    window->wait_for_events(10, no_descriptor, keys);
  }
  EXPECT_EQ(keys, (std::deque<std::string>{"A", "\0M"s, "a", "A"}));
  window.reset();
  xcb_disconnect(connection);
}

TEST(X11Resources, XftDpiGivesTheWholeScale) {
  struct Case {
    std::string_view resources;
    int scale;
  };
  const Case cases[] = {
      {"", 1},
      {"Xft.dpi:\t96\n", 1},
      {"Xft.dpi:\t144\n", 1},
      {"Xft.dpi:\t192\n", 2},
      {"Xft.dpi: 288.5", 3},
      {"Xcursor.theme:\tAdwaita\nXft.dpi:\t192\nXft.antialias:\t1\n", 2},
      {"  Xft.dpi  :  192  \n", 2},
      {"Xft.dpi:\tlarge\n", 1},
      {"Xft.dpi:\t192x\n", 1},
      {"Xft.dpix:\t192\n", 1},
      {"*Xft.dpi:\t192\n", 1},
      {"Xft.dpi:\t100000\n", 8},
      {"Xft.dpi:\t-192\n", 1},
  };
  for (const Case& c : cases) EXPECT_EQ(window_scale_from_resources(c.resources), c.scale) << c.resources;
}

}  // namespace
}  // namespace egaview
