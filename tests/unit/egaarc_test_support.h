// Helpers of the egaarc tests: running the tool in-process, PNG images read
// and written with libpng directly, apart from the tool's own code, and
// random pictures.
#pragma once

#include <png.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <random>
#include <sstream>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "archive/picture.h"
#include "archive/screen_geometry.h"
#include "tests/unit/test_support.h"
#include "tools/egaarc/commands/egaarc_tool.h"

namespace egaview::testing {

struct ToolRun {
  int status;
  std::string out;
  std::string err;
};

// egaarc with these arguments, its output and messages captured, no progress line.
inline ToolRun run_tool(const std::vector<std::string>& arguments) {
  std::ostringstream out;
  std::ostringstream err;
  egaarc::CommandIo io{out, err, egaarc::ProgressDisplay::hidden};
  const int status = egaarc::run_egaarc(arguments, io);
  return {status, out.str(), err.str()};
}

// A PNG image as libpng reads it without transformations.
struct PngImage {
  png_uint_32 width = 0;
  png_uint_32 height = 0;
  int bit_depth = 0;
  int colour_type = 0;
  std::vector<std::uint32_t> palette_rgb;
  std::optional<std::pair<png_uint_32, png_uint_32>> pixels_per_unit;  // pHYs: across, down
  std::vector<std::uint8_t> indices;                                   // one per pixel, row by row
};

// How a PNG image to write stores its pixels.
struct PngLayout {
  int width = 1;
  int height = 1;
  int bit_depth = 8;
  int colour_type = PNG_COLOR_TYPE_RGB;
  int interlace = PNG_INTERLACE_NONE;
  std::vector<png_color> palette;
};

namespace png_detail {

struct ReadState {
  png_structp png = nullptr;
  png_infop info = nullptr;
  std::FILE* file = nullptr;
  ~ReadState() {
    if (png != nullptr) png_destroy_read_struct(&png, &info, nullptr);
    if (file != nullptr) std::fclose(file);
  }
};

// libpng jumps back here on an error; no C++ object is made in between.
inline bool read_indexed(ReadState& state, PngImage& image, std::vector<png_bytep>& rows) {
  if (setjmp(png_jmpbuf(state.png))) return false;
  png_init_io(state.png, state.file);
  png_read_info(state.png, state.info);
  image.width = png_get_image_width(state.png, state.info);
  image.height = png_get_image_height(state.png, state.info);
  image.bit_depth = png_get_bit_depth(state.png, state.info);
  image.colour_type = png_get_color_type(state.png, state.info);
  png_colorp palette = nullptr;
  int palette_size = 0;
  if (png_get_PLTE(state.png, state.info, &palette, &palette_size) != 0) {
    for (int i = 0; i < palette_size; ++i)
      image.palette_rgb.push_back((palette[i].red << 16) | (palette[i].green << 8) | palette[i].blue);
  }
  png_uint_32 across = 0;
  png_uint_32 down = 0;
  int unit = 0;
  if (png_get_pHYs(state.png, state.info, &across, &down, &unit) != 0)
    image.pixels_per_unit = {{across, down}};
  png_set_packing(state.png);
  png_read_update_info(state.png, state.info);
  image.indices.resize(static_cast<std::size_t>(image.width) * image.height);
  rows.resize(image.height);
  for (png_uint_32 y = 0; y < image.height; ++y)
    rows[y] = image.indices.data() + std::size_t{y} * image.width;
  png_read_image(state.png, rows.data());
  png_read_end(state.png, nullptr);
  return true;
}

struct WriteState {
  png_structp png = nullptr;
  png_infop info = nullptr;
  std::FILE* file = nullptr;
  ~WriteState() {
    if (png != nullptr) png_destroy_write_struct(&png, &info);
    if (file != nullptr) std::fclose(file);
  }
};

inline bool write_image(WriteState& state, const PngLayout& layout, std::vector<png_bytep>& rows) {
  if (setjmp(png_jmpbuf(state.png))) return false;
  png_init_io(state.png, state.file);
  png_set_IHDR(state.png, state.info, static_cast<png_uint_32>(layout.width),
               static_cast<png_uint_32>(layout.height), layout.bit_depth, layout.colour_type,
               layout.interlace, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  if (!layout.palette.empty())
    png_set_PLTE(state.png, state.info, layout.palette.data(), static_cast<int>(layout.palette.size()));
  // Indices beyond the palette are written as given, for the reader to refuse.
  png_set_check_for_invalid_index(state.png, -1);
  png_write_info(state.png, state.info);
  png_write_image(state.png, rows.data());
  png_write_end(state.png, nullptr);
  return true;
}

}  // namespace png_detail

// Reads a PNG image of bit depth 8 or less, its pixels as stored (palette
// indices for an indexed image).
inline PngImage read_png(const std::filesystem::path& path) {
  png_detail::ReadState state;
  state.file = std::fopen(path.c_str(), "rb");
  if (state.file == nullptr) throw std::runtime_error("cannot open " + path.string());
  state.png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  state.info = png_create_info_struct(state.png);
  PngImage image;
  std::vector<png_bytep> rows;
  if (!png_detail::read_indexed(state, image, rows))
    throw std::runtime_error("libpng cannot read " + path.string());
  return image;
}

// The picture a PNG image of the tool shows: each palette index mapped to
// the colour code of its palette colour.
inline Picture picture_of_png(const PngImage& image) {
  Picture picture(static_cast<std::int16_t>(image.width), static_cast<std::int16_t>(image.height));
  for (png_uint_32 y = 0; y < image.height; ++y) {
    for (png_uint_32 x = 0; x < image.width; ++x) {
      const std::uint32_t rgb = image.palette_rgb.at(image.indices[std::size_t{y} * image.width + x]);
      for (int code = 0; code < 16; ++code) {
        if (ega_palette_rgb[static_cast<std::size_t>(code)] == rgb)
          picture.plot_pixel(static_cast<int>(x), static_cast<int>(y), code);
      }
    }
  }
  return picture;
}

// Writes a PNG image whose rows are stored as the bytes given, one row after
// another, as libpng expects them for the layout.
inline void write_png(const std::filesystem::path& path, const PngLayout& layout,
                      std::vector<png_byte> bytes) {
  const std::size_t row_bytes = bytes.size() / static_cast<std::size_t>(layout.height);
  std::vector<png_bytep> rows(static_cast<std::size_t>(layout.height));
  for (std::size_t y = 0; y < rows.size(); ++y) rows[y] = bytes.data() + row_bytes * y;
  png_detail::WriteState state;
  state.file = std::fopen(path.c_str(), "wb");
  if (state.file == nullptr) throw std::runtime_error("cannot create " + path.string());
  state.png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  state.info = png_create_info_struct(state.png);
  if (!png_detail::write_image(state, layout, rows))
    throw std::runtime_error("libpng cannot write " + path.string());
}

// Writes an 8-bit RGB image of colours given as 0xRRGGBB, row by row.
inline void write_rgb_png(const std::filesystem::path& path, int width, int height,
                          const std::vector<std::uint32_t>& pixels, int interlace = PNG_INTERLACE_NONE) {
  std::vector<png_byte> bytes;
  for (const std::uint32_t rgb : pixels) {
    bytes.push_back(static_cast<png_byte>(rgb >> 16));
    bytes.push_back(static_cast<png_byte>((rgb >> 8) & 0xFF));
    bytes.push_back(static_cast<png_byte>(rgb & 0xFF));
  }
  write_png(path, PngLayout{width, height, 8, PNG_COLOR_TYPE_RGB, interlace, {}}, std::move(bytes));
}

// The picture's colours as 0xRRGGBB, row by row.
inline std::vector<std::uint32_t> rgb_pixels_of(const Picture& picture) {
  std::vector<std::uint32_t> pixels;
  for (const std::uint8_t code : picture.codes()) pixels.push_back(ega_palette_rgb[code]);
  return pixels;
}

// A picture of random colour codes, pixel by pixel.
inline Picture random_picture(int width, int height, unsigned seed) {
  std::mt19937 random(seed);
  Picture picture(static_cast<std::int16_t>(width), static_cast<std::int16_t>(height));
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) picture.plot_pixel(x, y, static_cast<int>(random() % 16));
  }
  return picture;
}

// Runs of random colours, each unlike the one before, running on across row
// ends; run_length(random) gives each run's length in pixels.
template <typename RunLength>
Picture random_runs_picture(std::mt19937& random, int width, int height, RunLength run_length) {
  Picture picture(static_cast<std::int16_t>(width), static_cast<std::int16_t>(height));
  int colour = 0;
  int left = 0;
  for (int i = 0; i < width * height; ++i) {
    if (left == 0) {
      colour = static_cast<int>((colour + 1 + random() % 15) % 16);
      left = run_length(random);
    }
    picture.plot_pixel(i % width, i / width, colour);
    --left;
  }
  return picture;
}

// An archive whose records run on over one another: its entries name
// random offsets in a short stretch after the table, in any order and some
// twice, and at each a picture's header of a random size of at most
// max_pixels pixels, some 32767 wide, is written over the bytes there;
// after them come bytes of few nibble values, long chains of 255 chunks and
// zeros, which the streams share, and the file may end inside them.
struct RunningOnArchive {
  std::vector<std::uint8_t> bytes;
  std::vector<std::int32_t> entries;
};

inline RunningOnArchive running_on_archive(std::mt19937& random, int max_pixels) {
  RunningOnArchive archive;
  const int entry_count = static_cast<int>(1 + random() % 60);
  const auto first_record = static_cast<std::int32_t>(7 + 3 * (entry_count + 1));
  const int stretch = static_cast<int>(8 + random() % 600);
  for (int i = 0; i < entry_count; ++i)
    archive.entries.push_back(first_record +
                              static_cast<std::int32_t>(random() % static_cast<unsigned>(stretch)));
  constexpr std::int32_t end_offset = 0x7FFFFF;
  std::vector<std::int32_t> table = archive.entries;
  table.push_back(end_offset);
  archive.bytes = table_file(end_offset, table);
  const int shared = static_cast<int>(stretch + 8 + random() % 3000);
  for (int i = 0; i < shared; ++i) {
    const unsigned kind = random() % 10;
    archive.bytes.push_back(kind < 4   ? 0xFF
                            : kind < 6 ? 0x00
                                       : static_cast<std::uint8_t>(0x11 * (random() % 4)));
  }
  for (const std::int32_t entry : archive.entries) {
    const int width = random() % 2 == 0 ? static_cast<int>(1 + random() % 300) : 32767;
    const int height =
        static_cast<int>(1 + random() % static_cast<unsigned>(std::max(1, max_pixels / width)));
    const std::vector<std::uint8_t> header = picture_record(3, width, height, {});
    std::copy(header.begin(), header.end(), archive.bytes.begin() + entry);
  }
  archive.bytes.resize(archive.bytes.size() - random() % 40);
  return archive;
}

}  // namespace egaview::testing
