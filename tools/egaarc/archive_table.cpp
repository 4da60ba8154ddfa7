/*
 * Walks an archive's offset table from its first entry until an entry equals the end offset stored
 * elsewhere in the file. Defects of the table are recorded as a condition instead of thrown, so a
 * caller can still inspect a bad archive; require_readable_table turns the same condition into an
 * exception, worded by table_problem.
 */
#include "tools/egaarc/archive_table.h"

#include <array>

#include "archive/offset_table_layout.h"
#include "tools/egaarc/command_failure.h"
#include "tools/egaarc/file_byte_source.h"

namespace egaview::egaarc {

// The added 1 is the closing entry: with 2 pictures the table ends three entries after its start.
std::int64_t ArchiveTable::table_end_offset() const {
  return first_entry_file_offset + table_entry_size_bytes * (picture_count + 1);
}

namespace {

// The order in which function arguments are evaluated is unspecified, so the first two bytes are
// fetched in statements of their own.
std::int32_t next_24_bit_value(FileByteSource& source) {
  const std::uint8_t b0 = source.next_byte();
  const std::uint8_t b1 = source.next_byte();
  return value_from_24_bits(b0, b1, source.next_byte());
}

}  // namespace

ArchiveTable read_archive_table(const ArchiveFile& file) {
  ArchiveTable table;
  if (file.size_bytes() == 0) {
    table.condition = TableCondition::empty_file;
    return table;
  }
  std::array<std::uint8_t, 3> end_bytes{};
  // A file that stops before this field yields zeros here and is thus reported as end_offset_zero.
  file.read_at(end_offset_file_offset, end_bytes);
  table.end_offset = value_from_24_bits(end_bytes[0], end_bytes[1], end_bytes[2]);
  if (table.end_offset == 0) {
    table.condition = TableCondition::end_offset_zero;
    return table;
  }

  // Past the end of the file every entry reads as 0, which never equals an
  // end offset that is not 0: an entry that starts there cannot close the table.
  FileByteSource entries(file, first_entry_file_offset, PastFileEnd::read_zeros);
  std::int64_t entry_offset = first_entry_file_offset;
  for (;;) {
    // Only the start of the entry is tested: one that begins inside the file but runs past its end
    // is still compared, its lost bytes as 0.
    if (entry_offset >= file.size_bytes()) {
      table.condition = TableCondition::never_closes;
      return table;
    }
    const std::int32_t entry = next_24_bit_value(entries);
    if (entry == table.end_offset) break;
    // Offsets stop being stored at the limit but counting goes on, so the message can give the
    // real total; picture_count may then exceed offsets.size().
    if (table.picture_count < max_table_entries) table.offsets.push_back(entry);
    ++table.picture_count;
    entry_offset += table_entry_size_bytes;
  }
  // The loop breaks before advancing, so entry_offset is still the start of the closing entry.
  table.closing_entry_cut = entry_offset + table_entry_size_bytes > file.size_bytes();
  if (table.picture_count == 0) table.condition = TableCondition::no_pictures;
  if (table.picture_count > max_table_entries) table.condition = TableCondition::too_many_pictures;
  return table;
}

std::string table_problem(const ArchiveTable& table) {
  switch (table.condition) {
    case TableCondition::readable: break;
    case TableCondition::empty_file: return "the file is empty";
    case TableCondition::end_offset_zero:
      return "the end offset is 0, so the offset table closes before its first entry";
    case TableCondition::no_pictures:
      return "the first entry of the offset table closes it: the archive holds no pictures";
    case TableCondition::too_many_pictures:
      return "the offset table holds " + std::to_string(table.picture_count) + " pictures; at most " +
             std::to_string(max_table_entries) + " can be held";
    case TableCondition::never_closes:
      return "no entry of the offset table equals the end offset " + std::to_string(table.end_offset) +
             " before the end of the file, so the table never closes";
  }
  return "";
}

void require_readable_table(const ArchiveTable& table, const ArchiveFile& file) {
  if (table.condition != TableCondition::readable) throw file_problem(file.path(), table_problem(table));
}

}  // namespace egaview::egaarc
