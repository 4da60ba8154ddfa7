// Decoding and drawing full-screen pictures: noise (no runs at all), typical
// art (the demo's fractal) and large flat areas (the demo's colour bars).
// Time per iteration is the time per picture; items are pixels.
#include <benchmark/benchmark.h>

#include <unistd.h>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "archive/archive_writer.h"
#include "archive/memory_byte_source.h"
#include "archive/pixel_stream_decoder.h"
#include "archive/run_length_encoder.h"
#include "archive/show_picture.h"
#include "platform/headless_host.h"
#include "platform/platform.h"
#include "tools/demo_pictures.h"

namespace egaview {
namespace {

constexpr std::int64_t screen_pixels = screen_width_px * screen_height_px;

Picture noise_picture() {
  std::mt19937 random(1);
  std::uniform_int_distribution<int> colour(0, 15);
  Picture picture(screen_width_px, screen_height_px);
  for (int y = 0; y < screen_height_px; ++y) {
    for (int x = 0; x < screen_width_px; ++x) picture.plot_pixel(x, y, colour(random));
  }
  return picture;
}

Picture picture_of_kind(int kind) {
  switch (kind) {
    case 0:
      return noise_picture();
    case 1:
      return fractal_scene();
    default:
      return colour_bars();
  }
}

const char* kind_name(int kind) {
  switch (kind) {
    case 0:
      return "noise";
    case 1:
      return "fractal";
    default:
      return "flat";
  }
}

// The decoder core from memory, drawing through Platform::plot_pixel.
void BM_DecodeFromMemory(benchmark::State& state) {
  const Picture picture = picture_of_kind(static_cast<int>(state.range(0)));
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
  state.SetLabel(std::string(kind_name(static_cast<int>(state.range(0)))) + ", " +
                 std::to_string(stream.size()) + " bytes");
}
BENCHMARK(BM_DecodeFromMemory)->DenseRange(0, 2)->Unit(benchmark::kMicrosecond);

// A one-picture archive in a temporary file, removed at the end.
class TempArchive {
 public:
  explicit TempArchive(const Picture& picture) {
    std::string pattern = (std::filesystem::temp_directory_path() / "egaview-bench-XXXXXX").string();
    const int descriptor = mkstemp(pattern.data());
    if (descriptor >= 0) close(descriptor);
    path_ = pattern;
    const std::vector<RecordBytes> records = {drawn_picture_record(picture)};
    const std::vector<std::uint8_t> bytes = archive_bytes(records);
    std::ofstream(path_, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  }
  ~TempArchive() { std::filesystem::remove(path_); }
  TempArchive(const TempArchive&) = delete;
  TempArchive& operator=(const TempArchive&) = delete;

  std::string name() const { return path_.string(); }

 private:
  std::filesystem::path path_;
};

// The whole of show_picture: open, seek, the header, the pixel stream one
// byte per read through the file services, every pixel through plot_pixel.
void BM_ShowPictureFromFile(benchmark::State& state) {
  const TempArchive archive(picture_of_kind(static_cast<int>(state.range(0))));
  HeadlessHost host;
  Platform platform(host, {});
  const std::int32_t first_record_offset = 7 + 3 * 2;
  for (auto _ : state) {
    show_picture(platform, archive.name(), 0, first_record_offset);
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * screen_pixels);
  state.SetLabel(kind_name(static_cast<int>(state.range(0))));
}
BENCHMARK(BM_ShowPictureFromFile)->DenseRange(0, 2)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace egaview

BENCHMARK_MAIN();
