// Decoding and drawing full-screen pictures: noise (runs only by chance),
// typical art (the demo's fractal) and large flat areas (the demo's colour bars).
// Time per iteration is the time per picture; items are pixels.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "app/show_picture.h"
#include "archive/archive_writer.h"
#include "archive/fast_pixel_decoder.h"
#include "archive/memory_byte_source.h"
#include "archive/pixel_stream_decoder.h"
#include "archive/run_length_encoder.h"
#include "archive/screen_decoder.h"
#include "bench/bench_pictures.h"
#include "bench/temp_archive.h"
#include "platform/hosts/headless/headless_host.h"
#include "platform/services/platform.h"

namespace egaview {
namespace {

constexpr std::int64_t screen_pixels = screen_width_px * screen_height_px;

BenchPicture picture_of(const benchmark::State& state) {
  return all_bench_pictures.at(static_cast<std::size_t>(state.range(0)));
}

// The decoder core from memory, each pixel through the screen's plot_pixel.
void BM_DecodeFromMemory(benchmark::State& state) {
  const Picture picture = bench_picture(picture_of(state));
  const std::vector<std::uint8_t> stream = encode_pixel_stream(picture.codes());
  const PictureHeader header{drawn_picture_kind, picture.width(), picture.height(), 0};
  HeadlessHost host;
  Platform platform(host, {});
  for (auto _ : state) {
    MemoryByteSource source(stream);
    benchmark::DoNotOptimize(decode_pixel_stream(header, source, platform, DecodeExtent::visible_screen));
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * screen_pixels);
  state.SetLabel(std::string(bench_picture_name(picture_of(state))) + ", " + std::to_string(stream.size()) +
                 " bytes");
}
BENCHMARK(BM_DecodeFromMemory)->DenseRange(0, 2)->Unit(benchmark::kMicrosecond);

// The fast decoder from memory into an 8-bit screen.
void BM_FastDecodeFromMemory(benchmark::State& state) {
  const Picture picture = bench_picture(picture_of(state));
  const std::vector<std::uint8_t> stream = encode_pixel_stream(picture.codes());
  const PictureHeader header{drawn_picture_kind, picture.width(), picture.height(), 0};
  std::vector<std::uint8_t> screen(screen_pixel_count);
  for (auto _ : state) {
    MemoryBlockSource source(stream);
    benchmark::DoNotOptimize(fast_decode_screen(header, source, ScreenPixels(screen.data(), screen.size())));
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * screen_pixels);
  state.SetLabel(std::string(bench_picture_name(picture_of(state))) + ", " + std::to_string(stream.size()) +
                 " bytes");
}
BENCHMARK(BM_FastDecodeFromMemory)->DenseRange(0, 2)->Unit(benchmark::kMicrosecond);

// The floor of decoding: filling the 8-bit screen with one colour.
void BM_MemsetScreen(benchmark::State& state) {
  std::vector<std::uint8_t> screen(screen_pixel_count);
  int colour = 0;
  for (auto _ : state) {
    std::memset(screen.data(), ++colour & 15, screen.size());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * screen_pixels);
}
BENCHMARK(BM_MemsetScreen)->Unit(benchmark::kMicrosecond);

// The whole of show_picture: open, seek, the header, clearing the screen,
// the pixel stream a byte per read through the file services, each pixel
// through plot_pixel, close.
void BM_ShowPictureFromFile(benchmark::State& state) {
  const std::vector<RecordBytes> records = {drawn_picture_record(bench_picture(picture_of(state)))};
  const TempArchive archive(records);
  HeadlessHost host;
  Platform platform(host, {});
  const std::int32_t first_record_offset = 7 + 3 * 2;
  for (auto _ : state) {
    show_picture(platform, archive.name(), 0, first_record_offset);
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * screen_pixels);
  state.SetLabel(std::string(bench_picture_name(picture_of(state))));
}
BENCHMARK(BM_ShowPictureFromFile)->DenseRange(0, 2)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace egaview

BENCHMARK_MAIN();
