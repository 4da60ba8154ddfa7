/*
 * Reads a file's offset table and sorts the outcome into one condition, which the other functions
 * turn into a message, a code or an exception. The end offset is read first, because the scan
 * compares the entries with it; the scan's callback gathers the offsets and its result gives the
 * counts. File signatures are looked at only when the table is unreadable, so a readable table is
 * never taken for another format.
 */
#include "tools/egaarc/files/archive_table.h"

#include <algorithm>
#include <array>
#include <string_view>

#include "archive/offset_table_layout.h"
#include "archive/offset_table_scan.h"
#include "tools/egaarc/files/file_byte_source.h"
#include "tools/egaarc/reports/command_failure.h"

namespace egaview::egaarc {

namespace {

// at plus the length of bytes must stay within the 12 bytes that other_format_of reads, or the
// signature can never match. The longest one here, for PNG, takes 8.
struct FormatSignature {
  std::string_view name;
  std::size_t at;
  // A signature with a zero byte needs its length given, since a view made from a plain literal
  // ends at the first zero.
  std::string_view bytes;
};

// The formats a collection of pictures most often holds besides archives,
// by the bytes they begin with.
constexpr std::array<FormatSignature, 11> format_signatures = {{
    {"PNG image", 0, "\x89PNG\r\n\x1A\n"},
    {"GIF image", 0, "GIF87a"},
    {"GIF image", 0, "GIF89a"},
    {"JPEG image", 0, "\xFF\xD8\xFF"},
    {"BMP image", 0, "BM"},
    {"TIFF image", 0, std::string_view("II*\0", 4)},
    {"TIFF image", 0, std::string_view("MM\0*", 4)},
    {"ZIP archive", 0, "PK\x03\x04"},
    {"gzip file", 0, "\x1F\x8B"},
    {"PDF document", 0, "%PDF-"},
    {"PCX image", 0, std::string_view("\x0A\x05\x01", 3)},
}};

// The name returned is a view of a literal, so it stays valid in the ArchiveTable; it is empty
// when nothing matches.
std::string_view other_format_of(const ArchiveFile& file) {
  std::array<std::uint8_t, 12> start{};
  file.read_at(0, start);
  const std::string_view bytes(reinterpret_cast<const char*>(start.data()), start.size());
  for (const FormatSignature& signature : format_signatures) {
    // Bytes past the end read as zero, so without the size test a 3-byte file "II*" would match
    // the 4-byte TIFF signature.
    if (file.size_bytes() >= static_cast<std::int64_t>(signature.at + signature.bytes.size()) &&
        bytes.substr(signature.at, signature.bytes.size()) == signature.bytes)
      return signature.name;
  }
  return {};
}

}  // namespace

ArchiveTable read_archive_table(const ArchiveFile& file) {
  ArchiveTable table;
  // Tested first, because an empty file would otherwise read as an end offset of 0.
  if (file.size_bytes() == 0) {
    table.condition = TableCondition::empty_file;
    return table;
  }
  TableValueBytes end_bytes{};
  file.read_at(end_offset_file_offset, end_bytes);
  table.end_offset = value_from_24_bits(end_bytes);

  // Past the end of the file every entry reads as 0, which never equals an
  // end offset that is not 0: an entry that starts there cannot close the
  // table, so only the entries that start within the file are read.
  const std::int64_t entries_in_file =
      std::max<std::int64_t>(0, file.size_bytes() - first_entry_file_offset + table_entry_size_bytes - 1) /
      table_entry_size_bytes;
  // The count above is rounded up so that an entry cut by the end of the file is still read. If
  // entries took 3 bytes, 7 bytes of table would give (7 + 2) / 3 = 3 entries.
  FileByteSource entries(file, first_entry_file_offset);
  const TableScan scan =
      scan_offset_table(table.end_offset, entries, entries_in_file, [&](std::int32_t entry) {
        // Offsets over the limit are dropped but the scan goes on, so picture_count can exceed the
        // limit and be reported.
        if (std::ssize(table.offsets) < max_table_entries) table.offsets.push_back(entry);
      });
  table.picture_count = scan.picture_count();
  table.table_end_offset = scan.stop_file_offset();
  switch (scan.end) {
    case TableEnd::end_offset_zero: table.condition = TableCondition::end_offset_zero; break;
    case TableEnd::entry_limit: table.condition = TableCondition::never_closes; break;
    case TableEnd::closing_entry:
      // A cut closing entry is only noted; it does not make the table unreadable.
      table.closing_entry_cut = table.table_end_offset > file.size_bytes();
      if (table.picture_count == 0) table.condition = TableCondition::no_pictures;
      if (table.picture_count > max_table_entries) table.condition = TableCondition::too_many_pictures;
      break;
  }
  // A match replaces the condition found above, while the counts and offsets stay as they were
  // read.
  if (table.condition != TableCondition::readable) {
    table.other_format = other_format_of(file);
    if (!table.other_format.empty()) table.condition = TableCondition::other_format;
  }
  return table;
}

// Gives an empty string for a readable table.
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
    case TableCondition::other_format:
      return "the file is a " + std::string(table.other_format) + ", not a picture archive";
  }
  return "";
}

std::string_view table_condition_code(TableCondition condition) {
  switch (condition) {
    case TableCondition::readable: return "readable";
    case TableCondition::empty_file: return "empty_file";
    case TableCondition::end_offset_zero: return "end_offset_zero";
    case TableCondition::no_pictures: return "no_pictures";
    case TableCondition::too_many_pictures: return "too_many_pictures";
    case TableCondition::never_closes: return "never_closes";
    case TableCondition::other_format: return "other_format";
  }
  return "";
}

// file serves only to name the path in the message, so it must be the one the table was read from.
void require_readable_table(const ArchiveTable& table, const ArchiveFile& file) {
  if (table.condition != TableCondition::readable) throw file_problem(file.path(), table_problem(table));
}

}  // namespace egaview::egaarc
