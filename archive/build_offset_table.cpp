#include "archive/build_offset_table.h"

#include <array>
#include <cstdint>
#include <optional>

#include "archive/offset_table_layout.h"

namespace egaview {

namespace {

// File positions count from 1.
constexpr std::int32_t end_offset_position = end_offset_file_offset + 1;
constexpr std::int32_t first_entry_position = first_entry_file_offset + 1;

// Reads three bytes from the position, or from the current position when
// none is given, as an unsigned little-endian 24-bit value.
std::int32_t read_24_bit_value(Files& files, FileNumber number, std::optional<std::int32_t> position) {
  std::array<std::uint8_t, 3> bytes{};
  files.read_bytes(number, position, bytes);
  return value_from_24_bits(bytes[0], bytes[1], bytes[2]);
}

}  // namespace

void build_offset_table(Platform& platform, std::string_view file_name, OffsetTable& table) {
  Files& files = platform.files();
  const FileNumber number = files.free_file_number();
  files.open_binary(file_name, number);
  const std::int32_t end_offset = read_24_bit_value(files, number, end_offset_position);
  files.seek_position(number, first_entry_position);

  // The entries are counted first, so that the table gets its size once. A
  // table that has not closed after one entry more than the most pictures
  // and the closing entry cannot fit; that count ends the pass (past the end
  // of the file every entry reads as 0 and would never close it), and
  // dimension_table refuses it.
  int entry_count = 0;
  std::int32_t last_entry = 0;
  while (last_entry != end_offset && entry_count <= max_table_entries + 1) {
    last_entry = read_24_bit_value(files, number, std::nullopt);
    ++entry_count;
  }
  const int picture_count = entry_count - 1;  // the closing entry is no picture

  table.dimension_table(0, static_cast<std::int16_t>(picture_count - 1));
  files.seek_position(number, first_entry_position);
  for (int i = 0; i < picture_count; ++i) {
    table.set_entry(static_cast<std::int16_t>(i), read_24_bit_value(files, number, std::nullopt));
  }
  files.close_file(number);
}

}  // namespace egaview
