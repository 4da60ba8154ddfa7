// make_bench_files DIRECTORY: writes the files that bench/run_comparisons
// measures into DIRECTORY:
//   largest.arc   16,384 full-screen pictures, close to the 16 MiB that the
//                 24-bit offsets allow
//   table.arc     16,384 pictures of one pixel: the file is mostly its table
//   NAME.arc      a one-picture archive of each decoding benchmark picture
//   NAME.bmp      the same pixels as a 4-bit run-length coded BMP file
//   NAME.rgb      the same pixels as raw 8-bit RGB, in the EGA colours
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <random>
#include <span>
#include <string>
#include <vector>

#include "archive/archive_writer.h"
#include "archive/offset_table_layout.h"
#include "archive/screen_geometry.h"
#include "bench/bench_pictures.h"
#include "bench/rle4_bmp.h"

namespace egaview {
namespace {

constexpr int distinct_large_pictures = 16;
// Pixels of noise at the top of each large picture; the rest is one colour.
// With no two neighbours equal, each costs one nibble, which makes a record
// of 1,005 bytes: 16,384 of them and the table come to 15.8 MiB.
constexpr int noise_px_per_large_picture = 1500;

// A full-screen picture: a band of noise in which no two neighbours are
// equal, then the background colour.
Picture large_picture(int background) {
  std::mt19937 random(static_cast<std::uint32_t>(background + 1));
  std::uniform_int_distribution<int> step(1, 15);
  Picture picture(screen_width_px, screen_height_px);
  int colour = background;
  for (int i = 0; i < screen_width_px * screen_height_px; ++i) {
    if (i < noise_px_per_large_picture) colour = (colour + step(random)) % 16;
    if (i == noise_px_per_large_picture) colour = background;
    picture.plot_pixel(i % screen_width_px, i / screen_width_px, colour);
  }
  return picture;
}

std::vector<RecordBytes> largest_archive_records() {
  std::vector<RecordBytes> distinct;
  for (int background = 0; background < distinct_large_pictures; ++background) {
    distinct.push_back(drawn_picture_record(large_picture(background)));
  }
  std::vector<RecordBytes> records;
  for (int i = 0; i < max_table_entries; ++i) records.push_back(distinct[i % distinct_large_pictures]);
  return records;
}

std::vector<RecordBytes> table_archive_records() {
  std::vector<RecordBytes> records;
  for (int i = 0; i < max_table_entries; ++i) {
    Picture pixel(1, 1);
    pixel.plot_pixel(0, 0, i % 16);
    records.push_back(drawn_picture_record(pixel));
  }
  return records;
}

std::vector<std::uint8_t> rgb_bytes(const Picture& picture) {
  std::vector<std::uint8_t> bytes;
  for (const std::uint8_t code : picture.codes()) {
    const std::uint32_t rgb = ega_palette_rgb[code];
    bytes.push_back(static_cast<std::uint8_t>(rgb >> 16));
    bytes.push_back(static_cast<std::uint8_t>(rgb >> 8));
    bytes.push_back(static_cast<std::uint8_t>(rgb));
  }
  return bytes;
}

void write_file(const std::filesystem::path& path, std::span<const std::uint8_t> bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  out.close();
  if (!out) throw std::runtime_error("cannot write " + path.string());
}

void write_bench_files(const std::filesystem::path& directory) {
  std::filesystem::create_directories(directory);
  write_file(directory / "largest.arc", archive_bytes(largest_archive_records()));
  write_file(directory / "table.arc", archive_bytes(table_archive_records()));
  for (const BenchPicture which : all_bench_pictures) {
    const Picture picture = bench_picture(which);
    const std::string name(bench_picture_name(which));
    const std::vector<RecordBytes> records = {drawn_picture_record(picture)};
    write_file(directory / (name + ".arc"), archive_bytes(records));
    write_file(directory / (name + ".bmp"), rle4_bmp_bytes(picture));
    write_file(directory / (name + ".rgb"), rgb_bytes(picture));
  }
}

}  // namespace
}  // namespace egaview

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: make_bench_files DIRECTORY\n";
    return 2;
  }
  try {
    egaview::write_bench_files(argv[1]);
  } catch (const std::exception& error) {
    std::cerr << "make_bench_files: " << error.what() << "\n";
    return 1;
  }
  return 0;
}
