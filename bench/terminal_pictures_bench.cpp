// Encoding a full screen for a terminal: the scaled picture's bytes for
// kitty (900 x 675, deflated), sixel (780 x 585) and half-block symbols
// (67 x 25 cells), the sizes of kitty at 100 x 35 cells of 9 x 20, xterm at
// 130 x 50 cells of 6 x 13 and tmux at 80 x 25. Time per iteration is the time
// per picture; the bytes per picture are the counter "bytes".
#include <benchmark/benchmark.h>

#include <algorithm>

#include "bench/bench_pictures.h"
#include "platform/screens/terminal/terminal_pictures.h"

namespace egaview {
namespace {

Framebuffer frame_of(const benchmark::State& state) {
  const Picture picture = bench_picture(all_bench_pictures.at(static_cast<std::size_t>(state.range(0))));
  Framebuffer frame;
  std::copy_n(picture.codes().begin(), frame.pixels.size(), frame.pixels.begin());
  return frame;
}

template <typename Encode>
void encode_each_iteration(benchmark::State& state, const PicturePlacement& placement, Encode encode) {
  const Framebuffer frame = frame_of(state);
  std::size_t bytes = 0;
  for (auto _ : state) {
    const std::string out = encode(scale_picture(frame, placement.width, placement.height), placement);
    bytes = out.size();
    benchmark::DoNotOptimize(out.data());
  }
  state.counters["bytes"] = static_cast<double>(bytes);
  state.SetLabel(
      std::string(bench_picture_name(all_bench_pictures.at(static_cast<std::size_t>(state.range(0))))));
}

void BM_KittyPicture(benchmark::State& state) {
  encode_each_iteration(state, {1, 1, 0, 12, 900, 675}, kitty_picture);
}

void BM_SixelPicture(benchmark::State& state) {
  encode_each_iteration(state, {3, 1, 0, 0, 780, 585}, sixel_picture);
}

void BM_SymbolPicture(benchmark::State& state) {
  encode_each_iteration(state, {1, 7, 0, 0, 67, 50},
                        [](const ScaledPicture& picture, const PicturePlacement& at) {
                          return symbol_picture(picture, at, SymbolColours::direct);
                        });
}

BENCHMARK(BM_KittyPicture)->DenseRange(0, 2);
BENCHMARK(BM_SixelPicture)->DenseRange(0, 2);
BENCHMARK(BM_SymbolPicture)->DenseRange(0, 2);

}  // namespace
}  // namespace egaview

BENCHMARK_MAIN();
