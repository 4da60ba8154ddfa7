// The scan behind egaarc repair on archives of 16 MiB: sound, damaged as
// files get damaged, all garbage, and full of headers that look like
// pictures' without being any. The floor is decoding every picture of the
// sound archive once, which any repair must do; a scan that decoded a whole
// stream from every byte position would take thousands of times as long on
// the last two. Items are bytes of the archive.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <random>
#include <vector>

#include "archive/archive_writer.h"
#include "archive/memory_byte_source.h"
#include "archive/pixel_stream_decoder.h"
#include "bench/bench_pictures.h"
#include "tools/egaarc/records/record_scan.h"

namespace egaview {
namespace {

using Bytes = std::vector<std::uint8_t>;

constexpr std::size_t archive_limit_bytes = (std::size_t{1} << 24) - 1;

struct BenchArchive {
  Bytes bytes;
  std::vector<std::int64_t> record_offsets;
  std::vector<PictureHeader> headers;
};

// Full-screen pictures of the three kinds in turn, as many as fit below 16 MiB.
const BenchArchive& sound_archive() {
  static const BenchArchive archive = [] {
    std::vector<RecordBytes> kinds;
    for (const BenchPicture which : all_bench_pictures)
      kinds.push_back(drawn_picture_record(bench_picture(which)));
    std::vector<RecordBytes> records;
    std::size_t size = 7 + 3;
    for (std::size_t i = 0;; ++i) {
      const RecordBytes& next = kinds[i % kinds.size()];
      if (size + next.size() + 3 > archive_limit_bytes) break;
      records.push_back(next);
      size += next.size() + 3;
    }
    BenchArchive made{archive_bytes(records), {}, {}};
    std::int64_t offset = 7 + 3 * (std::ssize(records) + 1);
    for (const RecordBytes& record : records) {
      made.record_offsets.push_back(offset);
      made.headers.push_back({drawn_picture_kind, screen_width_px, screen_height_px, 0});
      offset += std::ssize(record);
    }
    return made;
  }();
  return archive;
}

// The table zeroed, three bytes changed in every tenth picture's stream, and
// the file cut inside its last picture.
Bytes damaged_archive() {
  const BenchArchive& sound = sound_archive();
  Bytes bytes = sound.bytes;
  std::fill(bytes.begin(), bytes.begin() + sound.record_offsets.front(), std::uint8_t{0});
  std::mt19937 random(17);
  for (std::size_t i = 5; i + 1 < sound.record_offsets.size(); i += 10) {
    const std::int64_t start = sound.record_offsets[i] + 8;
    const std::int64_t length = sound.record_offsets[i + 1] - start;
    for (int change = 0; change < 3; ++change)
      bytes[static_cast<std::size_t>(start + static_cast<std::int64_t>(random() % length))] ^= 0x5A;
  }
  bytes.resize(bytes.size() - 1000);
  return bytes;
}

Bytes garbage() {
  std::mt19937 random(3);
  Bytes bytes(archive_limit_bytes);
  for (std::uint8_t& byte : bytes) byte = static_cast<std::uint8_t>(random());
  return bytes;
}

// A full-screen picture's header every 64 bytes amid random bytes: each is a
// candidate whose stream decodes through the headers after it.
Bytes plausible_headers() {
  Bytes bytes = garbage();
  const Bytes header = {3, 0, 0x40, 0x01, 0xC8, 0x00, 0, 0};
  for (std::size_t at = 7; at + header.size() <= bytes.size(); at += 64)
    std::copy(header.begin(), header.end(), bytes.begin() + static_cast<std::ptrdiff_t>(at));
  return bytes;
}

void scan(benchmark::State& state, const Bytes& bytes) {
  std::size_t records = 0;
  for (auto _ : state) {
    const egaarc::RecordScan found = egaarc::scan_records(bytes);
    records = found.records.size();
    benchmark::DoNotOptimize(found.records.data());
  }
  state.SetBytesProcessed(state.iterations() * std::ssize(bytes));
  state.counters["records"] = static_cast<double>(records);
}

struct NoPixels {
  void plot_pixel(int, int, int) {}
};

// The floor: every picture of the sound archive decoded once.
void BM_DecodeEveryPictureOnce(benchmark::State& state) {
  const BenchArchive& archive = sound_archive();
  for (auto _ : state) {
    std::int64_t read = 0;
    for (std::size_t i = 0; i < archive.record_offsets.size(); ++i) {
      MemoryByteSource stream(
          std::span(archive.bytes).subspan(static_cast<std::size_t>(archive.record_offsets[i] + 8)));
      NoPixels nowhere;
      read += decode_pixel_stream(archive.headers[i], stream, nowhere, DecodeExtent::whole_picture);
    }
    benchmark::DoNotOptimize(read);
  }
  state.SetBytesProcessed(state.iterations() * std::ssize(archive.bytes));
}
BENCHMARK(BM_DecodeEveryPictureOnce)->Unit(benchmark::kMillisecond);

void BM_ScanSoundArchive(benchmark::State& state) { scan(state, sound_archive().bytes); }
BENCHMARK(BM_ScanSoundArchive)->Unit(benchmark::kMillisecond);

void BM_ScanDamagedArchive(benchmark::State& state) {
  const Bytes bytes = damaged_archive();
  scan(state, bytes);
}
BENCHMARK(BM_ScanDamagedArchive)->Unit(benchmark::kMillisecond);

void BM_ScanGarbage(benchmark::State& state) {
  const Bytes bytes = garbage();
  scan(state, bytes);
}
BENCHMARK(BM_ScanGarbage)->Unit(benchmark::kMillisecond);

void BM_ScanPlausibleHeaders(benchmark::State& state) {
  const Bytes bytes = plausible_headers();
  scan(state, bytes);
}
BENCHMARK(BM_ScanPlausibleHeaders)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace egaview

BENCHMARK_MAIN();
