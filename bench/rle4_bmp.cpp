#include "bench/rle4_bmp.h"

#include <algorithm>
#include <cstddef>
#include <span>

#include "archive/screen_geometry.h"

namespace egaview {

namespace {

constexpr std::uint32_t file_header_size_bytes = 14;
constexpr std::uint32_t info_header_size_bytes = 40;
constexpr std::uint32_t palette_size_bytes = 16 * 4;
constexpr std::uint32_t bi_rle4 = 2;
constexpr std::size_t max_run_px = 255;
// Absolute mode takes at least three pixels; one or two are cheaper as a run.
constexpr std::size_t min_absolute_px = 3;

void append_u16(std::vector<std::uint8_t>& bytes, std::uint32_t value) {
  bytes.push_back(static_cast<std::uint8_t>(value & 0xFF));
  bytes.push_back(static_cast<std::uint8_t>((value >> 8) & 0xFF));
}

void append_u32(std::vector<std::uint8_t>& bytes, std::uint32_t value) {
  append_u16(bytes, value & 0xFFFF);
  append_u16(bytes, value >> 16);
}

// Pixels of a run that starts at begin: how many equal the first.
std::size_t run_length(std::span<const std::uint8_t> row, std::size_t begin) {
  std::size_t end = begin + 1;
  while (end < row.size() && end - begin < max_run_px && row[end] == row[begin]) ++end;
  return end - begin;
}

// One row: runs of two or more equal pixels in encoded mode; stretches
// without such runs in absolute mode, padded to a whole 16-bit word.
void append_row(std::vector<std::uint8_t>& bytes, std::span<const std::uint8_t> row) {
  std::size_t x = 0;
  while (x < row.size()) {
    const std::size_t run = run_length(row, x);
    if (run >= 2) {
      bytes.push_back(static_cast<std::uint8_t>(run));
      bytes.push_back(static_cast<std::uint8_t>(row[x] << 4 | row[x]));
      x += run;
      continue;
    }
    std::size_t end = x + 1;
    while (end < row.size() && end - x < max_run_px && run_length(row, end) < 2) ++end;
    const std::size_t count = end - x;
    if (count < min_absolute_px) {
      // Encoded mode alternates the two nibbles of its byte.
      const std::uint8_t second = count == 2 ? row[x + 1] : row[x];
      bytes.push_back(static_cast<std::uint8_t>(count));
      bytes.push_back(static_cast<std::uint8_t>(row[x] << 4 | second));
    } else {
      bytes.push_back(0);
      bytes.push_back(static_cast<std::uint8_t>(count));
      const std::size_t data_bytes = (count + 1) / 2;
      for (std::size_t i = 0; i < data_bytes; ++i) {
        const std::uint8_t high = row[x + 2 * i];
        const std::uint8_t low = 2 * i + 1 < count ? row[x + 2 * i + 1] : 0;
        bytes.push_back(static_cast<std::uint8_t>(high << 4 | low));
      }
      if (data_bytes % 2 != 0) bytes.push_back(0);
    }
    x = end;
  }
}

}  // namespace

std::vector<std::uint8_t> rle4_bmp_bytes(const Picture& picture) {
  const auto width = static_cast<std::size_t>(picture.width());
  const auto height = static_cast<std::size_t>(picture.height());
  std::vector<std::uint8_t> bitmap;
  for (std::size_t row_from_bottom = 0; row_from_bottom < height; ++row_from_bottom) {
    const std::size_t y = height - 1 - row_from_bottom;
    append_row(bitmap, std::span(picture.codes()).subspan(y * width, width));
    const bool last_row = row_from_bottom + 1 == height;
    bitmap.push_back(0);
    bitmap.push_back(last_row ? 1 : 0);  // end of bitmap, or end of line
  }

  const std::uint32_t data_offset = file_header_size_bytes + info_header_size_bytes + palette_size_bytes;
  std::vector<std::uint8_t> file;
  file.push_back('B');
  file.push_back('M');
  append_u32(file, data_offset + static_cast<std::uint32_t>(bitmap.size()));
  append_u32(file, 0);  // reserved
  append_u32(file, data_offset);
  append_u32(file, info_header_size_bytes);
  append_u32(file, static_cast<std::uint32_t>(width));
  append_u32(file, static_cast<std::uint32_t>(height));  // positive: rows from the bottom up
  append_u16(file, 1);                                   // planes
  append_u16(file, 4);                                   // bits per pixel
  append_u32(file, bi_rle4);
  append_u32(file, static_cast<std::uint32_t>(bitmap.size()));
  append_u32(file, 2835);  // 72 dots per inch, in dots per metre
  append_u32(file, 2835);
  append_u32(file, 16);                                                   // colours used
  append_u32(file, 16);                                                   // colours important
  for (const std::uint32_t rgb : ega_palette_rgb) append_u32(file, rgb);  // B, G, R, 0 in file order
  file.insert(file.end(), bitmap.begin(), bitmap.end());
  return file;
}

}  // namespace egaview
