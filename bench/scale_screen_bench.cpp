// The screen scaled into a window's 32-bit pixels, against a memset of the
// same output bytes: the least any drawing of that many pixels costs.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "platform/screens/scale_screen.h"

namespace egaview {
namespace {

// The scaler's time does not depend on the colours; these change often.
Framebuffer noise_frame() {
  Framebuffer frame;
  std::uint32_t state = 12345;
  for (std::uint8_t& code : frame.pixels) {
    state = state * 1664525u + 1013904223u;
    code = static_cast<std::uint8_t>(state >> 28);
  }
  return frame;
}

OutputPalette bench_palette() {
  OutputPalette palette{};
  for (std::size_t code = 0; code < palette.size(); ++code)
    palette[code] = 0xFF000000u | ega_palette_rgb[code];
  return palette;
}

// Output pixels that start at a page, as the window's shared memory does.
struct PagePixels {
  explicit PagePixels(std::size_t count)
      : pixels(static_cast<std::uint32_t*>(std::aligned_alloc(4096, (count * 4 + 4095) / 4096 * 4096))),
        size(count) {
    std::memset(pixels.get(), 0, size * sizeof(std::uint32_t));
  }
  std::uint32_t* data() const { return pixels.get(); }

  struct Free {
    void operator()(std::uint32_t* p) const { std::free(p); }
  };
  std::unique_ptr<std::uint32_t, Free> pixels;
  std::size_t size;
};

void BM_ScaleScreen(benchmark::State& state) {
  const int width_px = static_cast<int>(state.range(0));
  const int height_px = static_cast<int>(state.range(1));
  const PagePixels pixels(static_cast<std::size_t>(width_px) * height_px);
  const PixelRows output{pixels.data(), width_px, height_px, width_px};
  const Framebuffer frame = noise_frame();
  const OutputPalette palette = bench_palette();
  for (auto _ : state) {
    draw_screen_area(frame, palette, output);
    benchmark::DoNotOptimize(pixels.data());
    benchmark::ClobberMemory();
  }
}

void BM_MemsetOutput(benchmark::State& state) {
  const PagePixels pixels(static_cast<std::size_t>(state.range(0)) * state.range(1));
  for (auto _ : state) {
    std::memset(pixels.data(), 0x55, pixels.size * sizeof(std::uint32_t));
    benchmark::DoNotOptimize(pixels.data());
    benchmark::ClobberMemory();
  }
}

// The least that writing the output with ordinary stores costs: one row,
// already in the cache, copied to every output row. A memset of more than the
// cache holds writes without reading the memory first, which no copy does.
void BM_CopyRowToEveryRow(benchmark::State& state) {
  const auto width_px = static_cast<std::size_t>(state.range(0));
  const auto height_px = static_cast<std::size_t>(state.range(1));
  const PagePixels pixels(width_px * height_px);
  const std::vector<std::uint32_t> row(width_px, 0x55555555u);
  for (auto _ : state) {
    for (std::size_t y = 0; y < height_px; ++y) {
      std::memcpy(pixels.data() + y * width_px, row.data(), width_px * sizeof(std::uint32_t));
    }
    benchmark::DoNotOptimize(pixels.data());
    benchmark::ClobberMemory();
  }
}

BENCHMARK(BM_ScaleScreen)->Args({640, 480})->Args({1920, 1080})->Args({3840, 2160});
BENCHMARK(BM_MemsetOutput)->Args({640, 480})->Args({1920, 1080})->Args({3840, 2160});
BENCHMARK(BM_CopyRowToEveryRow)->Args({640, 480});

}  // namespace
}  // namespace egaview

BENCHMARK_MAIN();
