// The scan of an archive's offset table: its entries in order up to the
// closing entry, the first that equals the end offset.
// The format as a whole, with a worked example: docs/format.md.
#pragma once

#include <cstdint>

#include "archive/offset_table_layout.h"

namespace egaview {

// Why a scan stopped.
enum class TableEnd {
  // An entry equal to the end offset closed the table.
  closing_entry,
  // The end offset is 0. The test comes before each read and the value last
  // read counts as 0 before the first, so the table closes before any entry
  // is read.
  end_offset_zero,
  // As many entries as the caller allowed were read, and none closed the
  // table.
  entry_limit,
};

struct TableScan {
  std::int32_t end_offset = 0;
  TableEnd end = TableEnd::closing_entry;
  // The entries read, the closing entry included.
  std::int64_t entries_read = 0;

  // The entries before the closing one; when the table did not close, every
  // entry read.
  std::int64_t picture_count() const {
    return end == TableEnd::closing_entry ? entries_read - 1 : entries_read;
  }

  // The first byte after the last entry read.
  std::int64_t stop_file_offset() const {
    return first_entry_file_offset + table_entry_size_bytes * entries_read;
  }
};

// Reads entries from source, which stands at the first entry (offset 7),
// each as one group of three bytes, until one equals end_offset or
// entry_limit entries have been read. Each picture's entry (not the closing
// one) goes to on_picture_entry(std::int32_t offset), in table order.
template <typename ByteSource, typename EntrySink>
TableScan scan_offset_table(std::int32_t end_offset, ByteSource& source, std::int64_t entry_limit,
                            EntrySink&& on_picture_entry) {
  TableScan scan;
  scan.end_offset = end_offset;
  if (end_offset == 0) {
    scan.end = TableEnd::end_offset_zero;
    return scan;
  }
  while (scan.entries_read < entry_limit) {
    const std::int32_t entry = read_24_bit_value(source);
    ++scan.entries_read;
    if (entry == end_offset) return scan;
    on_picture_entry(entry);
  }
  scan.end = TableEnd::entry_limit;
  return scan;
}

}  // namespace egaview
