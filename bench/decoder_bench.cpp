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

// The fast decoder's search for runs alone: the nibbles' equality bits of
// 64 nibbles at a time held in a register, each run found with a count of
// trailing zeros and the bits up to the code after its count (every count
// taken as one chunk, as in these pictures) cleared, with the bits made
// beforehand and no pixel stored: the part of decoding that finds where the
// items are.
void BM_RunSearchFromMemory(benchmark::State& state) {
  const Picture picture = bench_picture(picture_of(state));
  const std::vector<std::uint8_t> stream = encode_pixel_stream(picture.codes());
  // Whole words of bits, and room for the byte before the first.
  const std::size_t byte_count = (stream.size() + 31) / 32 * 32;
  std::vector<std::uint8_t> bytes(1 + byte_count, 0);
  std::copy(stream.begin(), stream.end(), bytes.begin() + 1);
  std::vector<std::uint8_t> nibbles(64 + 2 * byte_count, 0);
  std::vector<std::uint8_t> equal_bits(2 * byte_count / 8, 0);
  fast_decoder_detail::spread_nibbles(bytes.data() + 1, byte_count, nibbles.data() + 64, equal_bits.data());
  // No run starts in the zeros after the stream.
  for (std::size_t nibble = 2 * stream.size(); nibble < 2 * byte_count; ++nibble)
    equal_bits[nibble / 8] &= static_cast<std::uint8_t>(~(1 << nibble % 8));
  std::int64_t runs_found = 0;
  for (auto _ : state) {
    runs_found = 0;
    // The bits at the start of the next word that start no run: the first
    // code of the stream, or what the last run's count reaches into.
    int skipped_bits = 1;
    for (std::size_t word = 0; word < equal_bits.size(); word += 8) {
      std::uint64_t runs = fast_decoder_detail::load_u64(equal_bits.data() + word) & ~std::uint64_t{0}
                                                                                         << skipped_bits;
      int last_bit = -4;
      while (runs != 0) {
        last_bit = std::countr_zero(runs);
        ++runs_found;
        runs &= ~std::uint64_t{15} << last_bit;
      }
      skipped_bits = std::max(last_bit + 4 - 64, 0);
    }
    benchmark::DoNotOptimize(runs_found);
  }
  state.SetItemsProcessed(state.iterations() * screen_pixels);
  state.SetLabel(std::string(bench_picture_name(picture_of(state))) + ", " + std::to_string(runs_found) +
                 " runs");
}
BENCHMARK(BM_RunSearchFromMemory)->DenseRange(0, 2)->Unit(benchmark::kMicrosecond);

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
