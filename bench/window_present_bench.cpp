// One present of a new frame in the viewer's window, against the floor: SDL
// sending an already filled window surface of the same size to the display,
// which any program drawing into that window pays. Needs an X server (DISPLAY)
// whose screen holds the largest size.
#include <SDL.h>
#include <benchmark/benchmark.h>

#include <memory>

#include "platform/screens/window/sdl_window.h"
#include "platform/services/framebuffer.h"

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

SDL_Window* window_titled(const char* title) {
  for (Uint32 id = 1; id < 64; ++id) {
    SDL_Window* window = SDL_GetWindowFromID(id);
    if (window != nullptr && SDL_strcmp(SDL_GetWindowTitle(window), title) == 0) return window;
  }
  return nullptr;
}

// Makes SDL take the window's new size before the first present; at the
// screen's corner, so that the X server clips none of it away.
void settle(SDL_Window* window, int width_px, int height_px) {
  SDL_SetWindowPosition(window, 0, 0);
  SDL_SetWindowSize(window, width_px, height_px);
  for (int round = 0; round < 50; ++round) {
    SDL_PumpEvents();
    int w = 0;
    int h = 0;
    SDL_GetWindowSizeInPixels(window, &w, &h);
    if (w == width_px && h == height_px) return;
    SDL_Delay(10);
  }
}

void BM_ViewerPresent(benchmark::State& state) {
  const int width_px = static_cast<int>(state.range(0));
  const int height_px = static_cast<int>(state.range(1));
  std::unique_ptr<Screen> screen = make_sdl_window();
  if (!screen->open("window_present_bench")) {
    state.SkipWithError("no window");
    return;
  }
  settle(window_titled("window_present_bench"), width_px, height_px);
  const Framebuffer frames[2] = {stripes(0), stripes(1)};
  std::deque<std::string> keys;
  screen->wait_for_events(0, no_descriptor, keys);
  int next = 0;
  for (auto _ : state) {
    screen->present(frames[next]);
    next ^= 1;
  }
  screen->close();
}

void BM_FloorSurfaceUpdate(benchmark::State& state) {
  const int width_px = static_cast<int>(state.range(0));
  const int height_px = static_cast<int>(state.range(1));
  SDL_SetHintWithPriority(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0", SDL_HINT_OVERRIDE);
  if (SDL_Init(SDL_INIT_VIDEO) != 0) {
    state.SkipWithError("no SDL");
    return;
  }
  SDL_Window* window = SDL_CreateWindow("floor", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, 640, 480,
                                        SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
  settle(window, width_px, height_px);
  SDL_Surface* surface = SDL_GetWindowSurface(window);
  SDL_FillRect(surface, nullptr, SDL_MapRGB(surface->format, 0x55, 0x55, 0xFF));
  for (auto _ : state) SDL_UpdateWindowSurface(window);
  SDL_DestroyWindow(window);
  SDL_Quit();
}

BENCHMARK(BM_ViewerPresent)->Args({640, 480})->Args({1920, 1080})->Args({3840, 2160})->UseRealTime();
BENCHMARK(BM_FloorSurfaceUpdate)->Args({640, 480})->Args({1920, 1080})->Args({3840, 2160})->UseRealTime();

}  // namespace
}  // namespace egaview

BENCHMARK_MAIN();
