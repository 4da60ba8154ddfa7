/*
 * Keeps the entries in a vector whose slot 0 belongs to the lower bound; reading and writing share
 * one index check, which reports the caller's place.
 */
#include "app/offset_table.h"

#include <new>
#include <utility>

#include "platform/services/runtime_error.h"

namespace egaview {

void OffsetTable::dimension_table(std::int16_t lower, std::int16_t upper, std::source_location where) {
  // Computed as int: bounds -32768..32767 give 65536, which 16 bits could not hold.
  const int entry_count = upper - lower + 1;
  if (entry_count < 1 || entry_count > max_table_entries) {
    raise_runtime_error(ErrorCode::subscript_out_of_range, where);
  }
  // Filled aside and moved in last, so a failed allocation leaves the old table whole.
  std::vector<std::int32_t> entries;
  try {
    entries.assign(static_cast<std::size_t>(entry_count), 0);
  } catch (const std::bad_alloc&) {
    raise_runtime_error(ErrorCode::out_of_memory, where);
  }
  entries_ = std::move(entries);
  lower_ = lower;
  upper_ = upper;
}

std::int32_t OffsetTable::entry(std::int16_t index, std::source_location where) const {
  return entries_[slot_of(index, where)];
}

void OffsetTable::set_entry(std::int16_t index, std::int32_t value, std::source_location where) {
  entries_[slot_of(index, where)] = value;
}

std::size_t OffsetTable::slot_of(std::int16_t index, const std::source_location& where) const {
  // A table not yet dimensioned has bounds 0..-1, so this refuses every index.
  if (index < lower_ || index > upper_) raise_runtime_error(ErrorCode::subscript_out_of_range, where);
  return static_cast<std::size_t>(index - lower_);
}

}  // namespace egaview
