// The archive's table of picture offsets as egaarc reads it: like the viewer,
// but telling apart each way in which the viewer cannot use a table.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "tools/egaarc/files/archive_file.h"

namespace egaview::egaarc {

enum class TableCondition {
  readable,
  empty_file,         // the viewer reports the file as missing
  end_offset_zero,    // the table closes before its first entry
  no_pictures,        // the first entry closes the table
  too_many_pictures,  // more pictures than the viewer's table holds
  never_closes,       // no entry equals the end offset before the end of the file
  other_format,       // none of these, but the file begins as a file of a known other format does
};

struct ArchiveTable {
  TableCondition condition = TableCondition::readable;
  std::int32_t end_offset = 0;
  // The pictures' offsets in table order, at most as many as the viewer holds.
  std::vector<std::int32_t> offsets;
  // Entries before the closing one; when the table never closes, the entries
  // that start within the file.
  std::int64_t picture_count = 0;
  // The closing entry is cut by the end of the file; its missing bytes read as
  // zero, which still close the table.
  bool closing_entry_cut = false;
  // The first byte after the last entry read: after the closing entry when
  // the table closes.
  std::int64_t table_end_offset = 0;
  // What the file is instead, for other_format: "PNG image", "ZIP archive", ...
  std::string_view other_format;
};

// Reads the end offset and the entries up to the closing one. Takes time in
// proportion to the file's length at most, and memory for at most the
// entries the viewer can hold. A table that cannot be read in a file that
// begins with the signature of a known image, archive or document format is
// taken for a file of that format.
ArchiveTable read_archive_table(const ArchiveFile& file);

// What is wrong with a table that is not readable, as one line.
std::string table_problem(const ArchiveTable& table);

// The condition as a fixed code for scripts: "readable", "empty_file",
// "end_offset_zero", "no_pictures", "too_many_pictures", "never_closes",
// "other_format".
std::string_view table_condition_code(TableCondition condition);

// Throws CommandFailure (exit code 1) naming the file and the table's
// problem when the viewer could not read the table.
void require_readable_table(const ArchiveTable& table, const ArchiveFile& file);

}  // namespace egaview::egaarc
