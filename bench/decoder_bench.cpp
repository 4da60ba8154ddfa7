// Decoding and drawing full-screen pictures: noise (runs only by chance),
// typical art (the demo's fractal) and large flat areas (the demo's colour bars).
// Time per iteration is the time per picture; items are pixels.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <bit>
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

// The latency bound of one parse of the stream: each item's position
// depends on the one before through the load of the nibbles' equality bits
// at it, a shift, a count of trailing zeros and an add, as in the fast
// decoder. Here that chain alone is walked over the picture's items (every
// first chunk of a count taken as its whole count, as in these pictures),
// with the equality bits made once beforehand and no pixel stored: no
// decoder that parses the stream once, item after item, is faster.
void BM_ItemChainFromMemory(benchmark::State& state) {
  const Picture picture = bench_picture(picture_of(state));
  const std::vector<std::uint8_t> stream = encode_pixel_stream(picture.codes());
  // Room for the byte and the nibble before the first, and for loads past
  // the end.
  const std::size_t byte_count = (stream.size() + 16 + 15) / 16 * 16;
  std::vector<std::uint8_t> bytes(1 + byte_count + 16, 0);
  std::copy(stream.begin(), stream.end(), bytes.begin() + 1);
  std::vector<std::uint8_t> nibbles(64 + 2 * byte_count + 64, 0);
  std::vector<std::uint8_t> equal_bits(2 * byte_count / 8 + 16, 0);
  fast_decoder_detail::spread_nibbles(bytes.data() + 1, byte_count, nibbles.data() + 64, equal_bits.data());
  const std::uint8_t* const codes = nibbles.data() + 64;
  std::int64_t items = 0;
  for (auto _ : state) {
    std::int64_t next = 0;
    std::int64_t no_run_at_next = 1;
    std::int64_t pixels = 0;
    items = 0;
    while (pixels < screen_pixels) {
      const std::int64_t search = next + no_run_at_next;
      const int equal_at =
          std::countr_zero((fast_decoder_detail::load_u64(equal_bits.data() + search / 8) >> (search % 8)) |
                           (std::uint64_t{1} << 56));
      const bool run_follows = equal_at < 56;
      const std::int64_t run_code = search + equal_at;
      pixels += run_code - next + (run_follows ? 1 + (codes[run_code + 1] << 4 | codes[run_code + 2]) : 0);
      next = run_code + (run_follows ? 3 : 0);
      no_run_at_next = run_follows ? 1 : 0;
      ++items;
    }
    benchmark::DoNotOptimize(next);
  }
  state.SetItemsProcessed(state.iterations() * screen_pixels);
  state.SetLabel(std::string(bench_picture_name(picture_of(state))) + ", " + std::to_string(items) +
                 " items");
}
BENCHMARK(BM_ItemChainFromMemory)->DenseRange(0, 2)->Unit(benchmark::kMicrosecond);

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
