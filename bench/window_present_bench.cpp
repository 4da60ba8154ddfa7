// One present of a new frame in the viewer's window, against the floor: the
// bare protocol putting an already filled shared-memory image of the window's
// size and waiting for the server to take it, which any program drawing into
// that window pays. Needs an X server (DISPLAY) whose screen holds the
// largest size.
#include <benchmark/benchmark.h>
#include <sys/shm.h>
#include <xcb/shm.h>
#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>
#include <memory>

#include "platform/screens/x11/x11_screen.h"
#include "platform/services/framebuffer.h"
#include "tests/unit/x_server.h"

namespace egaview {
namespace {

// Two frames that differ in every pixel, so that each present is of a new one.
Framebuffer stripes(int phase) {
  Framebuffer frame;
  for (std::size_t i = 0; i < frame.pixels.size(); ++i) {
    frame.pixels[i] = static_cast<std::uint8_t>((i / 3 + static_cast<std::size_t>(phase)) % 16);
  }
  return frame;
}

void round_trip(xcb_connection_t* connection) {
  std::free(xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), nullptr));
}

// Puts window at the screen's corner (so that the server clips none of it
// away) at the size given.
void place(xcb_connection_t* connection, xcb_window_t window, int width_px, int height_px) {
  const std::uint32_t values[] = {0, 0, static_cast<std::uint32_t>(width_px),
                                  static_cast<std::uint32_t>(height_px)};
  xcb_configure_window(
      connection, window,
      XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y | XCB_CONFIG_WINDOW_WIDTH | XCB_CONFIG_WINDOW_HEIGHT, values);
  round_trip(connection);
}

void BM_ViewerPresent(benchmark::State& state) {
  const int width_px = static_cast<int>(state.range(0));
  const int height_px = static_cast<int>(state.range(1));
  std::unique_ptr<Screen> screen = make_x11_screen();
  xcb_connection_t* connection = xcb_connect(nullptr, nullptr);
  if (xcb_connection_has_error(connection) || !screen->open("window_present_bench")) {
    state.SkipWithError("no X server");
    xcb_disconnect(connection);
    return;
  }
  std::deque<std::string> keys;
  xcb_window_t window = XCB_NONE;
  while (window == XCB_NONE) {
    screen->wait_for_events(10, no_descriptor, keys);
    window = testing::last_top_level_window(connection);
  }
  place(connection, window, width_px, height_px);
  // The window takes its new size and its first exposure.
  for (int round = 0; round < 20; ++round) screen->wait_for_events(10, no_descriptor, keys);
  const Framebuffer frames[2] = {stripes(0), stripes(1)};
  int next = 0;
  for (auto _ : state) {
    screen->present(frames[next]);
    next ^= 1;
  }
  screen->close();
  xcb_disconnect(connection);
}

void BM_FloorSharedPut(benchmark::State& state) {
  const int width_px = static_cast<int>(state.range(0));
  const int height_px = static_cast<int>(state.range(1));
  xcb_connection_t* connection = xcb_connect(nullptr, nullptr);
  if (xcb_connection_has_error(connection)) {
    state.SkipWithError("no X server");
    xcb_disconnect(connection);
    return;
  }
  const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection)).data;
  const xcb_window_t window = xcb_generate_id(connection);
  xcb_create_window(connection, XCB_COPY_FROM_PARENT, window, screen->root, 0, 0,
                    static_cast<std::uint16_t>(width_px), static_cast<std::uint16_t>(height_px), 0,
                    XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual, 0, nullptr);
  xcb_map_window(connection, window);
  const xcb_gcontext_t gc = xcb_generate_id(connection);
  xcb_create_gc(connection, gc, window, 0, nullptr);
  const std::size_t bytes = static_cast<std::size_t>(width_px) * static_cast<std::size_t>(height_px) * 4;
  const int id = shmget(IPC_PRIVATE, bytes, IPC_CREAT | 0600);
  void* pixels = shmat(id, nullptr, 0);
  shmctl(id, IPC_RMID, nullptr);
  std::memset(pixels, 0x55, bytes);
  const xcb_shm_seg_t segment = xcb_generate_id(connection);
  xcb_shm_attach(connection, segment, static_cast<std::uint32_t>(id), 1);
  round_trip(connection);
  for (auto _ : state) {
    xcb_shm_put_image(connection, window, gc, static_cast<std::uint16_t>(width_px),
                      static_cast<std::uint16_t>(height_px), 0, 0, static_cast<std::uint16_t>(width_px),
                      static_cast<std::uint16_t>(height_px), 0, 0, screen->root_depth,
                      XCB_IMAGE_FORMAT_Z_PIXMAP, 0, segment, 0);
    round_trip(connection);
  }
  shmdt(pixels);
  xcb_disconnect(connection);
}

BENCHMARK(BM_ViewerPresent)->Args({640, 480})->Args({1920, 1080})->Args({3840, 2160})->UseRealTime();
BENCHMARK(BM_FloorSharedPut)->Args({640, 480})->Args({1920, 1080})->Args({3840, 2160})->UseRealTime();

}  // namespace
}  // namespace egaview

BENCHMARK_MAIN();
