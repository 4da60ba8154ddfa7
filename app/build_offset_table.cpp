#include "app/build_offset_table.h"

#include <cstdint>

#include "app/numbered_file_source.h"
#include "archive/offset_table_layout.h"
#include "archive/offset_table_scan.h"

namespace egaview {

namespace {

// File positions count from 1.
constexpr std::int32_t end_offset_position = end_offset_file_offset + 1;
constexpr std::int32_t first_entry_position = first_entry_file_offset + 1;

// A table that has not closed after one entry more than the most pictures
// and the closing entry cannot fit; that count ends the counting pass (past
// the end of the file every entry reads as 0 and would never close it).
constexpr std::int64_t counted_entry_limit = max_table_entries + 2;

}  // namespace

void build_offset_table(Platform& platform, std::string_view file_name, OffsetTable& table) {
  Files& files = platform.files();
  const FileNumber number = files.free_file_number();
  files.open_binary(file_name, number);
  TableValueBytes end_offset_bytes{};
  files.read_bytes(number, end_offset_position, end_offset_bytes);
  const std::int32_t end_offset = value_from_24_bits(end_offset_bytes);
  files.seek_position(number, first_entry_position);

  // The entries are counted first, so that the table gets its size once.
  NumberedFileSource entries(files, number);
  const TableScan scan = scan_offset_table(end_offset, entries, counted_entry_limit, [](std::int32_t) {});
  // Every entry read but the closing one is a picture; an end offset of 0
  // thus gives -1 pictures and a table that never closed one more than the
  // table holds, both of which dimension_table refuses.
  const int picture_count = static_cast<int>(scan.entries_read) - 1;

  table.dimension_table(0, static_cast<std::int16_t>(picture_count - 1));
  files.seek_position(number, first_entry_position);
  for (int i = 0; i < picture_count; ++i) {
    table.set_entry(static_cast<std::int16_t>(i), read_24_bit_value(entries));
  }
  files.close_file(number);
}

}  // namespace egaview
