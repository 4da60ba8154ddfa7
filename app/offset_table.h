// The in-memory table of picture offsets: 32-bit signed entries between a
// lower and an upper bound, both 16-bit signed and both included.
#pragma once

#include <cstdint>
#include <source_location>
#include <vector>

#include "archive/offset_table_layout.h"

namespace egaview {

class OffsetTable {
 public:
  // A table without entries until dimension_table gives it bounds.
  OffsetTable() = default;

  // Gives the table the bounds lower..upper with every entry 0; what it held
  // before is discarded. Upper below lower, or more than max_table_entries
  // entries: run-time error 9 "Subscript out of range"; no memory for the
  // table: run-time error 7 "Out of memory". The error names where.
  void dimension_table(std::int16_t lower, std::int16_t upper,
                       std::source_location where = std::source_location::current());

  std::int16_t table_lower_bound() const { return lower_; }
  std::int16_t table_upper_bound() const { return upper_; }

  // The entry at index, lower <= index <= upper; any other index is run-time
  // error 9 "Subscript out of range".
  std::int32_t entry(std::int16_t index, std::source_location where = std::source_location::current()) const;
  void set_entry(std::int16_t index, std::int32_t value,
                 std::source_location where = std::source_location::current());

 private:
  std::size_t slot_of(std::int16_t index, const std::source_location& where) const;

  std::int16_t lower_ = 0;
  std::int16_t upper_ = -1;
  std::vector<std::int32_t> entries_;
};

}  // namespace egaview
